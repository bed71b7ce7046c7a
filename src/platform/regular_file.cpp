/*
 * Reads the whole file through POSIX calls rather than QFile, so that the open can carry
 * O_NONBLOCK and the regular-file check runs on the descriptor already opened. Every failure goes
 * through one lambda, which closes the descriptor and writes the reason into the caller's error
 * string.
 */
#include "platform/regular_file.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace imagesaver::platform {

std::optional<QByteArray> ReadRegularFile(const QString& path, qint64 maxSize, QString* error)
{
    int fd = -1;
    // fd is still -1 when the open itself failed, so only a descriptor that was opened gets
    // closed.
    auto fail = [&](const QString& why) -> std::optional<QByteArray> {
        if (fd >= 0)
            ::close(fd);
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, why);
        return std::nullopt;
    };
    fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return fail(QStringLiteral("not a regular file"));
    const QString tooLarge = QStringLiteral("larger than %1 bytes").arg(maxSize);
    if (info.st_size > maxSize)
        return fail(tooLarge);
    QByteArray bytes;
    // The buffer starts at the size fstat reported, and the loop handles a file that changes size
    // while it is read.
    bytes.resize(static_cast<qsizetype>(info.st_size));
    qsizetype filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            // With maxSize 10000 and a 10000-byte file, the first full buffer is not over the
            // limit and grows to 14096. If that fills too, 14096 > 10000 and the read fails.
            if (bytes.size() > maxSize)
                return fail(tooLarge);
            bytes.resize(bytes.size() + 4096);  // the file grew while being read
        }
        const ssize_t got = ::read(fd, bytes.data() + filled, static_cast<size_t>(bytes.size() - filled));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return fail(QString::fromLocal8Bit(std::strerror(errno)));
        if (got == 0)
            break;
        filled += got;
    }
    ::close(fd);
    // The buffer drops any tail the reads never reached, such as the rest of a 4096-byte step or
    // the room left by a file that shrank.
    bytes.truncate(filled);
    return bytes;
}

}  // namespace imagesaver::platform
