#include "platform/whole_file_write.h"

#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace imagesaver::platform {

namespace {

QString Reason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// The reason of the last failure of this thread, for ReplaceFileWhole's
// caller.
thread_local int lastFailure = 0;

bool Fail(QString* error, const QString& why, int number = 0)
{
    lastFailure = number;
    if (error)
        *error = why;
    return false;
}

QByteArray FolderOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash);
}

// A new, empty file of a random name beside `target`, opened for writing; it
// starts with "." so that a folder listing passes over it if the process is
// killed before it is renamed or removed.
int CreateTemporaryBeside(const QByteArray& target, mode_t mode, QByteArray& temporary)
{
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray prefix = target.left(slash + 1) + '.' + target.mid(slash + 1).left(64) + ".new-";
    for (int attempt = 0; attempt < 64; ++attempt) {
        temporary = prefix + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
        const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

bool WriteAll(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            if (written == 0)
                errno = ENOSPC;
            return false;
        }
        done += written;
    }
    return true;
}

// Writes `bytes` into a new temporary file beside `target`: complete and on
// disk, or removed again. `like`, when given, lends the file its mode and
// owner.
bool WriteTemporary(const QByteArray& target, const QByteArray& bytes, const struct stat* like,
                    QByteArray& temporary, QString* error)
{
    const int fd = CreateTemporaryBeside(target, like ? 0600 : 0666, temporary);
    if (fd < 0)
        return Fail(error, Reason(errno), errno);
    bool ok = WriteAll(fd, bytes);
    if (ok && like) {
        // Root saving a user's file leaves it the user's; others cannot
        // give files away, and the file then becomes theirs, as an editor's
        // save would make it.
        if (::geteuid() == 0)
            (void)::fchown(fd, like->st_uid, like->st_gid);
        ok = ::fchmod(fd, like->st_mode & 07777) == 0;
    }
    // Some file systems report a full disk only when the data reaches it.
    ok = ok && ::fdatasync(fd) == 0;
    const int saved = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
    } else {
        errno = saved;
    }
    if (!ok) {
        const int why = errno;
        ::unlink(temporary.constData());
        return Fail(error, Reason(why), why);
    }
    return true;
}

// The new name of a file is on disk only once its folder is.
void SyncFolder(const QByteArray& path)
{
    const int fd = ::open(FolderOf(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        (void)::fsync(fd);
        ::close(fd);
    }
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

bool IsRunningProgramFile(const QString& path)
{
    struct stat file {}, program {};
    return ::stat(QFile::encodeName(path).constData(), &file) == 0 && ::stat("/proc/self/exe", &program) == 0
           && SameFile(file, program);
}

bool ReplaceFileWhole(const QString& path, const QByteArray& bytes, QString* error, bool* refusedByPermissions)
{
    struct Report {
        bool* Target;
        ~Report()
        {
            if (Target)
                *Target = lastFailure == EACCES || lastFailure == EPERM || lastFailure == EROFS;
        }
    } report{refusedByPermissions};
    lastFailure = 0;
    QByteArray target = QFile::encodeName(path);
    struct stat info {};
    const bool exists = ::lstat(target.constData(), &info) == 0;
    if (exists && S_ISLNK(info.st_mode)) {
        char resolved[PATH_MAX];
        if (!::realpath(target.constData(), resolved))
            return Fail(error, QStringLiteral("it is a link to %1, which cannot be reached (%2)")
                                   .arg(QFile::symLinkTarget(path), Reason(errno)));
        target = resolved;
        if (::stat(target.constData(), &info) != 0)
            return Fail(error, Reason(errno));
    }
    if (exists) {
        if (!S_ISREG(info.st_mode))
            return Fail(error, QStringLiteral("it is not a plain file"));
        if (IsRunningProgramFile(QFile::decodeName(target)))
            return Fail(error, QStringLiteral("it is the program itself"));
        // Replacing by rename would get past a write-protected file.
        if (::access(target.constData(), W_OK) != 0)
            return Fail(error, QStringLiteral("the file is write-protected"), EACCES);
    }
    QByteArray temporary;
    if (!WriteTemporary(target, bytes, exists ? &info : nullptr, temporary, error))
        return false;
    if (::rename(temporary.constData(), target.constData()) != 0) {
        const int why = errno;
        ::unlink(temporary.constData());
        return Fail(error, Reason(why), why);
    }
    SyncFolder(target);
    return true;
}

TCreateResult CreateFileWhole(const QString& path, const QByteArray& bytes, QString* error)
{
    const QByteArray target = QFile::encodeName(path);
    struct stat info {};
    if (::lstat(target.constData(), &info) == 0) {
        Fail(error, Reason(EEXIST));
        return TCreateResult::Exists;
    }
    QByteArray temporary;
    if (!WriteTemporary(target, bytes, nullptr, temporary, error))
        return TCreateResult::Failed;
    // A hard link takes a name only when it is free, atomically; file
    // systems without hard links may still rename without replacing.
    int result = ::link(temporary.constData(), target.constData());
    int why = result == 0 ? 0 : errno;
    if (result != 0 && why != EEXIST) {
        result = ::renameat2(AT_FDCWD, temporary.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE);
        why = result == 0 ? 0 : errno;
    }
    ::unlink(temporary.constData());
    if (result != 0) {
        Fail(error, Reason(why));
        return why == EEXIST ? TCreateResult::Exists : TCreateResult::Failed;
    }
    SyncFolder(target);
    return TCreateResult::Created;
}

}  // namespace imagesaver::platform
