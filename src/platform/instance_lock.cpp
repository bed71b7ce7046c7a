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
#include <sys/sysmacros.h>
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

// $XDG_RUNTIME_DIR belongs to the user alone (the session manager makes it
// with mode 0700), so nobody else can take the name there. Empty without it.
QString RuntimeLockPath(const QString& name)
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && QFileInfo(runtime).isDir())
        return runtime + QLatin1Char('/') + name + QStringLiteral(".lock");
    return QString();
}

TInstanceLockResult LockInUserFolder(const QString& name, TSlot slot)
{
    const QString path = RuntimeLockPath(name);
    if (!path.isEmpty())
        return LockFile(path, slot);
    return LockInPrivateFolder(PrivateLockFolder(), name, slot);
}

// The arguments of process `pid` after its program, as /proc gives them.
std::optional<QStringList> ProcessArguments(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QList<QByteArray> parts = file.read(64 * 1024).split('\0');
    QStringList arguments;
    for (qsizetype i = 1; i < parts.size(); ++i)
        arguments << QString::fromLocal8Bit(parts[i]);
    if (!arguments.isEmpty() && arguments.back().isEmpty())
        arguments.removeLast();  // the terminating NUL
    return arguments;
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

std::optional<TInstanceLockHolder> InstanceLockHolder(const QString& name)
{
    QString path = RuntimeLockPath(name);
    if (path.isEmpty())
        path = PrivateLockFolder() + QLatin1Char('/') + name + QStringLiteral(".lock");
    struct stat lockFile {};
    if (::stat(QFile::encodeName(path).constData(), &lockFile) != 0)
        return std::nullopt;
    // Lines such as "1: FLOCK  ADVISORY  WRITE 4321 00:1a:5678 0 EOF": the
    // holder's process and the file's device (hexadecimal) and inode.
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QString file = QStringLiteral("%1:%2:%3")
                             .arg(major(lockFile.st_dev), 2, 16, QLatin1Char('0'))
                             .arg(minor(lockFile.st_dev), 2, 16, QLatin1Char('0'))
                             .arg(lockFile.st_ino);
    const QStringList lines = QString::fromLatin1(locks.readAll()).split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        const QStringList fields = line.simplified().split(QLatin1Char(' '));
        // A waiting lock ("1: -> FLOCK ...") is not a holder.
        if (fields.size() < 6 || fields[1] != QLatin1String("FLOCK"))
            continue;
        if (fields[5].compare(file, Qt::CaseInsensitive) != 0)
            continue;
        bool ok = false;
        const qint64 pid = fields[4].toLongLong(&ok);
        if (!ok || pid <= 0)
            continue;
        const std::optional<QStringList> arguments = ProcessArguments(pid);
        if (!arguments)
            return std::nullopt;
        return TInstanceLockHolder{pid, *arguments};
    }
    return std::nullopt;
}

}  // namespace imagesaver::platform
