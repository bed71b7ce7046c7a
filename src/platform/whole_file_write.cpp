#include "platform/whole_file_write.h"

#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <cctype>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "platform/debug_log.h"
#include "platform/regular_file.h"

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

// The start of the name of a temporary file beside `target`, folder
// included; a random tail of letters and digits follows.
QByteArray TemporaryPrefix(const QByteArray& target)
{
    const qsizetype slash = target.lastIndexOf('/');
    return target.left(slash + 1) + '.' + target.mid(slash + 1).left(64) + ".new-";
}

// A new, empty file of a random name beside `target`, opened for writing; it
// starts with "." so that a folder listing passes over it if the process is
// killed before it is renamed or removed.
int CreateTemporaryBeside(const QByteArray& target, mode_t mode, QByteArray& temporary)
{
    const QByteArray prefix = TemporaryPrefix(target);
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

// Gives the open file `fd` the extended attributes of the file at `from`:
// its ACL (which lives in one), and what desktops and backup tools keep
// there. Without the ACL the file would change who may read it, so failing
// to copy it fails the save; other attributes the new file's place does not
// take (a security label only root may set) are left, with a line in the
// debug log.
bool CopyExtendedAttributes(const QByteArray& from, int fd, QString* error)
{
    ssize_t size = ::listxattr(from.constData(), nullptr, 0);
    if (size <= 0)
        return true;  // none, or a file system without them
    QByteArray names(size, '\0');
    size = ::listxattr(from.constData(), names.data(), names.size());
    if (size < 0)
        return true;
    for (const QByteArray& name : names.left(size).split('\0')) {
        if (name.isEmpty())
            continue;
        const ssize_t length = ::getxattr(from.constData(), name.constData(), nullptr, 0);
        QByteArray value(std::max<ssize_t>(length, 0), '\0');
        if (length < 0 || ::getxattr(from.constData(), name.constData(), value.data(), value.size()) != length
            || ::fsetxattr(fd, name.constData(), value.constData(), value.size(), 0) != 0) {
            const int why = errno;
            if (name == "system.posix_acl_access")
                return Fail(error, QStringLiteral("its access list (ACL) cannot be kept: %1").arg(Reason(why)), why);
            DebugLog("files", QStringLiteral("%1: extended attribute %2 not kept: %3")
                                  .arg(QFile::decodeName(from), QString::fromUtf8(name), Reason(why)));
        }
    }
    return true;
}

// Writes `bytes` into a new temporary file beside `target`: complete and on
// disk, or removed again. `like`, when given, lends the file its mode, owner
// and extended attributes.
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
        if (ok && !CopyExtendedAttributes(target, fd, error)) {
            ::close(fd);
            ::unlink(temporary.constData());
            return false;
        }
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

// A save writes its temporary file within moments; one this old was left by
// a process that was killed.
constexpr time_t kStaleTemporarySeconds = 15 * 60;

// Removes the temporary files of this naming beside `target` that a killed
// process left: plain files of ours, not changed for a while.
void RemoveStaleTemporaries(const QByteArray& target)
{
    const QByteArray prefix = TemporaryPrefix(target);
    const QByteArray namePrefix = prefix.mid(prefix.lastIndexOf('/') + 1);
    DIR* dir = ::opendir(FolderOf(target).constData());
    if (!dir)
        return;
    const time_t now = ::time(nullptr);
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (!name.startsWith(namePrefix) || name.size() == namePrefix.size())
            continue;
        const QByteArray tail = name.mid(namePrefix.size());
        if (std::any_of(tail.begin(), tail.end(), [](char c) { return !(std::isdigit(static_cast<unsigned char>(c))
                                                                          || (c >= 'a' && c <= 'z')); }))
            continue;
        struct stat info {};
        if (::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)
            || info.st_uid != ::geteuid() || now - info.st_mtime < kStaleTemporarySeconds)
            continue;
        if (::unlinkat(::dirfd(dir), entry->d_name, 0) == 0)
            DebugLog("files", QStringLiteral("removed %1, left by a save that did not finish")
                                  .arg(QFile::decodeName(FolderOf(target) + '/' + name)));
    }
    ::closedir(dir);
}

// Whether the file at `target` is still as `basis` holds it. Its stamp
// shows a rename or a change of size; a rewrite in place within one tick of
// the file system's clock shows only in the bytes, which are compared too
// for files of ordinary size.
bool StillAsRead(const QByteArray& target, const TFileBasis& basis)
{
    const TFileStamp now = TFileStamp::Of(QFile::decodeName(target));
    if (!(now == basis.Stamp))
        return false;
    if (!now.Exists || now.Size > (4 << 20))
        return true;
    const std::optional<QByteArray> bytes = ReadRegularFile(QFile::decodeName(target), now.Size);
    return bytes && *bytes == basis.Bytes;
}

}  // namespace

std::optional<TFileBasis> ReadFileBasis(const QString& path, qint64 maxSize, QString* error)
{
    // Read again when the file changed while it was read.
    for (int attempt = 0; attempt < 5; ++attempt) {
        TFileBasis basis;
        basis.Stamp = TFileStamp::Of(path);
        if (!basis.Stamp.Exists) {
            struct stat link {};
            if (::lstat(QFile::encodeName(path).constData(), &link) == 0 && S_ISLNK(link.st_mode)) {
                Fail(error, QStringLiteral("%1: a link to nothing").arg(path));
                return std::nullopt;
            }
            return basis;
        }
        const std::optional<QByteArray> bytes = ReadRegularFile(path, maxSize, error);
        if (!bytes)
            return std::nullopt;
        basis.Bytes = *bytes;
        if (TFileStamp::Of(path) == basis.Stamp)
            return basis;
    }
    Fail(error, QStringLiteral("%1: it keeps changing while it is read").arg(path));
    return std::nullopt;
}

bool IsRunningProgramFile(const QString& path)
{
    struct stat file {}, program {};
    return ::stat(QFile::encodeName(path).constData(), &file) == 0 && ::stat("/proc/self/exe", &program) == 0
           && SameFile(file, program);
}

bool ReplaceFileWhole(const QString& path, const QByteArray& bytes, QString* error, bool* refusedByPermissions,
                      const TFileBasis* basis, bool* changedMeanwhile)
{
    if (changedMeanwhile)
        *changedMeanwhile = false;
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
    // As editors do: what another program wrote since the file was read is
    // not replaced unseen. (Between this look and the rename there is no
    // lock that every program would honour.)
    if (basis && !StillAsRead(target, *basis)) {
        ::unlink(temporary.constData());
        if (changedMeanwhile)
            *changedMeanwhile = true;
        return Fail(error, QStringLiteral("another program changed it meanwhile"));
    }
    if (::rename(temporary.constData(), target.constData()) != 0) {
        const int why = errno;
        ::unlink(temporary.constData());
        return Fail(error, Reason(why), why);
    }
    SyncFolder(target);
    RemoveStaleTemporaries(target);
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
    RemoveStaleTemporaries(target);
    return TCreateResult::Created;
}

}  // namespace imagesaver::platform
