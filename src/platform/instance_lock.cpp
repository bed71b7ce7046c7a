#include "platform/instance_lock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <optional>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/debug_log.h"

namespace imagesaver::platform {

namespace {

QString ErrorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The whole file, or one slot of it: a byte-range lock on the open file
// description (not the process), so that two locks of one process on the
// same slot exclude each other as two flock()s do.
using TSlot = std::optional<quint32>;

int LockOnce(int fd, TSlot slot)
{
    if (!slot)
        return ::flock(fd, LOCK_EX | LOCK_NB);
    struct flock range {};
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    range.l_start = static_cast<off_t>(*slot);
    range.l_len = 1;
    return ::fcntl(fd, F_OFD_SETLK, &range);
}

// Locks the open file `fd` (or its slot) for good, or closes it.
TInstanceLockResult LockOpenFile(int fd, const QString& path, TSlot slot)
{
    int result;
    do {
        result = LockOnce(fd, slot);
    } while (result != 0 && errno == EINTR);
    if (result == 0)
        return TInstanceLockResult::ilAcquired;  // fd stays open: the lock lives as long as the process
    const int saved = errno;
    ::close(fd);
    if (saved == EWOULDBLOCK || (slot && saved == EACCES))
        return TInstanceLockResult::ilAlreadyRunning;
    DebugLog("lock", QStringLiteral("cannot lock %1: %2").arg(path, ErrorText(saved)));
    return TInstanceLockResult::ilFailed;
}

TInstanceLockResult LockFile(const QString& path, TSlot slot)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        DebugLog("lock", QStringLiteral("cannot open %1: %2").arg(path, ErrorText(errno)));
        return TInstanceLockResult::ilFailed;
    }
    return LockOpenFile(fd, path, slot);
}

TInstanceLockResult LockInPrivateFolder(const QString& folder, const QString& name, TSlot slot);

TInstanceLockResult LockInUserFolder(const QString& name, TSlot slot)
{
    // $XDG_RUNTIME_DIR belongs to the user alone (the session manager makes
    // it with mode 0700), so nobody else can take the name there.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && QFileInfo(runtime).isDir())
        return LockFile(runtime + QLatin1Char('/') + name + QStringLiteral(".lock"), slot);
    return LockInPrivateFolder(PrivateLockFolder(), name, slot);
}

}  // namespace

QString PrivateLockFolder(const QString& base)
{
    return QStringLiteral("%1/imagesaver-%2").arg(base).arg(::geteuid());
}

TInstanceLockResult AcquireLockInPrivateFolder(const QString& folder, const QString& name)
{
    return LockInPrivateFolder(folder, name, std::nullopt);
}

namespace {

TInstanceLockResult LockInPrivateFolder(const QString& folder, const QString& name, TSlot slot)
{
    const QByteArray folderName = QFile::encodeName(folder);
    if (::mkdir(folderName.constData(), 0700) != 0 && errno != EEXIST) {
        DebugLog("lock", QStringLiteral("cannot make %1: %2").arg(folder, ErrorText(errno)));
        return TInstanceLockResult::ilFailed;
    }
    // Whoever made the folder, it is judged through the handle that is then
    // used, so it cannot be swapped between the check and the use. A folder
    // in a shared place such as /tmp may have been made by someone else
    // first: a lock file they could hold would keep the saver from starting.
    const int dirFd = ::open(folderName.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dirFd < 0) {
        DebugLog("lock", QStringLiteral("cannot open %1: %2").arg(folder, ErrorText(errno)));
        return TInstanceLockResult::ilFailed;
    }
    struct stat folderStat {};
    if (::fstat(dirFd, &folderStat) != 0 || !S_ISDIR(folderStat.st_mode) || folderStat.st_uid != ::geteuid()
        || (folderStat.st_mode & 077) != 0) {
        DebugLog("lock", QStringLiteral("%1 is not a private folder of this user (owner %2, mode %3); no lock")
                             .arg(folder, QString::number(folderStat.st_uid),
                                  QString::number(folderStat.st_mode & 07777, 8)));
        ::close(dirFd);
        return TInstanceLockResult::ilFailed;
    }

    const QString fileName = name + QStringLiteral(".lock");
    const QString path = folder + QLatin1Char('/') + fileName;
    const int fd = ::openat(dirFd, QFile::encodeName(fileName).constData(),
                            O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    const int openError = errno;
    ::close(dirFd);
    if (fd < 0) {
        DebugLog("lock", QStringLiteral("cannot open %1: %2").arg(path, ErrorText(openError)));
        return TInstanceLockResult::ilFailed;
    }
    struct stat fileStat {};
    if (::fstat(fd, &fileStat) != 0 || !S_ISREG(fileStat.st_mode) || fileStat.st_uid != ::geteuid()) {
        DebugLog("lock", QStringLiteral("%1 is not a lock file of this user; no lock").arg(path));
        ::close(fd);
        return TInstanceLockResult::ilFailed;
    }
    return LockOpenFile(fd, path, slot);
}

}  // namespace

TInstanceLockResult AcquireInstanceLock(const QString& name) { return LockInUserFolder(name, std::nullopt); }

TInstanceLockResult AcquireInstanceSlot(const QString& name, quint32 slot) { return LockInUserFolder(name, slot); }

}  // namespace imagesaver::platform
