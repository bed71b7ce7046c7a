#include "platform/instance_lock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/debug_log.h"

namespace {

TInstanceLockResult LockFile(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        DebugLog("lock", QStringLiteral("cannot open %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
        return TInstanceLockResult::ilFailed;
    }
    int result;
    do {
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result == 0)
        return TInstanceLockResult::ilAcquired;  // fd stays open: the lock lives as long as the process
    const int saved = errno;
    ::close(fd);
    if (saved == EWOULDBLOCK)
        return TInstanceLockResult::ilAlreadyRunning;
    DebugLog("lock", QStringLiteral("cannot lock %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(saved))));
    return TInstanceLockResult::ilFailed;
}

TInstanceLockResult BindAbstractSocket(const QString& name)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return TInstanceLockResult::ilFailed;
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray id = QStringLiteral("%1-%2").arg(name).arg(::getuid()).toUtf8().left(sizeof(address.sun_path) - 2);
    std::memcpy(address.sun_path + 1, id.constData(), static_cast<size_t>(id.size()));
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + id.size());
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0)
        return TInstanceLockResult::ilAcquired;
    const int saved = errno;
    ::close(fd);
    return saved == EADDRINUSE ? TInstanceLockResult::ilAlreadyRunning : TInstanceLockResult::ilFailed;
}

}  // namespace

TInstanceLockResult AcquireInstanceLock(const QString& name)
{
    // $XDG_RUNTIME_DIR belongs to the user alone, so nobody else can take the
    // name; the abstract socket is the fallback for sessions without it.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && QFileInfo(runtime).isDir())
        return LockFile(runtime + QLatin1Char('/') + name + QStringLiteral(".lock"));
    return BindAbstractSocket(name);
}
