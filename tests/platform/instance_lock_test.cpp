// The per-user single-instance lock.
#include <QCoreApplication>

#include "platform/instance_lock.h"
#include "temp_tree.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <functional>

namespace imagesaver::platform {

namespace {

constexpr uid_t kNobody = 65534;

QByteArray Native(const QString& path)
{
    return QFile::encodeName(path);
}

mode_t ModeOf(const QString& path)
{
    struct stat info {};
    return ::lstat(Native(path).constData(), &info) == 0 ? info.st_mode : 0;
}

uid_t OwnerOf(const QString& path)
{
    struct stat info {};
    return ::lstat(Native(path).constData(), &info) == 0 ? info.st_uid : static_cast<uid_t>(-1);
}

QString UniqueName(const char* what)
{
    return QStringLiteral("imagesaver-test-%1-%2").arg(QLatin1String(what)).arg(QCoreApplication::applicationPid());
}

// Restores $XDG_RUNTIME_DIR when a test ends.
class TRuntimeDirGuard {
public:
    TRuntimeDirGuard() : had_(qEnvironmentVariableIsSet("XDG_RUNTIME_DIR")), value_(qgetenv("XDG_RUNTIME_DIR")) {}
    ~TRuntimeDirGuard()
    {
        if (had_)
            qputenv("XDG_RUNTIME_DIR", value_);
        else
            qunsetenv("XDG_RUNTIME_DIR");
    }

private:
    bool had_;
    QByteArray value_;
};

}  // namespace

TEST(InstanceLock, SecondHolderIsTurnedAwayWithAndWithoutRuntimeFolder)
{
    TRuntimeDirGuard guard;
    TTempTree tree;
    // A lock file in the runtime folder...
    qputenv("XDG_RUNTIME_DIR", Native(tree.Path()));
    EXPECT_EQ(AcquireInstanceLock(QStringLiteral("imagesaver-test-a")), TInstanceLockResult::ilAcquired);
    EXPECT_EQ(AcquireInstanceLock(QStringLiteral("imagesaver-test-a")), TInstanceLockResult::ilAlreadyRunning);
    EXPECT_EQ(AcquireInstanceLock(QStringLiteral("imagesaver-test-b")), TInstanceLockResult::ilAcquired);
    EXPECT_TRUE(QFileInfo::exists(tree.Path(QStringLiteral("imagesaver-test-a.lock"))));

    // ...and one in the user's private folder without it (or with a runtime
    // folder that does not exist).
    for (const char* runtime : {static_cast<const char*>(nullptr), "/nonexistent/imagesaver-run"}) {
        if (runtime)
            qputenv("XDG_RUNTIME_DIR", runtime);
        else
            qunsetenv("XDG_RUNTIME_DIR");
        const QString name = UniqueName(runtime ? "missing-run" : "no-run");
        EXPECT_EQ(AcquireInstanceLock(name), TInstanceLockResult::ilAcquired) << name.toStdString();
        EXPECT_EQ(AcquireInstanceLock(name), TInstanceLockResult::ilAlreadyRunning) << name.toStdString();
        const QString folder = PrivateLockFolder();
        EXPECT_EQ(folder, QStringLiteral("/tmp/imagesaver-%1").arg(::geteuid()));
        EXPECT_TRUE(S_ISDIR(ModeOf(folder)));
        EXPECT_EQ(ModeOf(folder) & 077, 0u);
        EXPECT_EQ(OwnerOf(folder), ::geteuid());
        const QString lockFile = folder + QLatin1Char('/') + name + QStringLiteral(".lock");
        EXPECT_TRUE(QFileInfo::exists(lockFile));
        QFile::remove(lockFile);
    }
}

TEST(InstanceLock, SlotsAreIndependentLocksInOneFileThatEndWithTheirProcess)
{
    TRuntimeDirGuard guard;
    TTempTree tree;
    qputenv("XDG_RUNTIME_DIR", Native(tree.Path()));
    const QString name = QStringLiteral("imagesaver-test-windows");
    for (const quint32 slot : {77u, 78u, 0xFFFFFFFFu})
        EXPECT_EQ(AcquireInstanceSlot(name, slot), TInstanceLockResult::ilAcquired) << slot;
    EXPECT_EQ(AcquireInstanceSlot(name, 77), TInstanceLockResult::ilAlreadyRunning);

    // Another process sees the slots held, and the kernel frees its own when it ends.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const bool sees = AcquireInstanceSlot(name, 78) == TInstanceLockResult::ilAlreadyRunning;
        const bool takes = AcquireInstanceSlot(name, 5) == TInstanceLockResult::ilAcquired;
        std::_Exit(sees && takes ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(AcquireInstanceSlot(name, 5), TInstanceLockResult::ilAcquired);

    EXPECT_EQ(QDir(tree.Path()).entryList(QDir::Files | QDir::Hidden), QStringList{name + QStringLiteral(".lock")});
}

TEST(InstanceLock, PrivateFolderIsMadeForTheUserAlone)
{
    TTempTree tree;
    const QString folder = tree.Path(QStringLiteral("locks"));
    const mode_t oldMask = ::umask(0);  // a lax umask must not open the folder up
    EXPECT_EQ(AcquireLockInPrivateFolder(folder, QStringLiteral("one")), TInstanceLockResult::ilAcquired);
    ::umask(oldMask);
    EXPECT_EQ(ModeOf(folder) & 07777, 0700u);
    EXPECT_EQ(ModeOf(folder + QStringLiteral("/one.lock")) & 07777, 0600u);
    EXPECT_EQ(AcquireLockInPrivateFolder(folder, QStringLiteral("one")), TInstanceLockResult::ilAlreadyRunning);
    // The existing private folder serves further locks.
    EXPECT_EQ(AcquireLockInPrivateFolder(folder, QStringLiteral("two")), TInstanceLockResult::ilAcquired);
}

// A folder that someone else could have put in place, or could write to, is
// never used: the lock fails (the program runs anyway), it is never "already
// running", and nothing is written into the folder.
TEST(InstanceLock, FolderNotPrivateToTheUserIsNotUsed)
{
    struct TCase {
        const char* Name;
        bool NeedsRoot;
        std::function<void(const QString& folder, const QString& elsewhere)> Prepare;
    };
    const auto makeFolder = [](const QString& folder, mode_t mode) {
        ASSERT_EQ(::mkdir(Native(folder).constData(), 0700), 0);
        ASSERT_EQ(::chmod(Native(folder).constData(), mode), 0);
    };
    const TCase cases[] = {
        {"open to everybody", false, [&](const QString& f, const QString&) { makeFolder(f, 0777); }},
        {"sticky and open to everybody", false, [&](const QString& f, const QString&) { makeFolder(f, 01777); }},
        {"writable by the group", false, [&](const QString& f, const QString&) { makeFolder(f, 0770); }},
        {"readable by others", false, [&](const QString& f, const QString&) { makeFolder(f, 0755); }},
        {"a link to a private folder", false,
         [&](const QString& f, const QString& elsewhere) {
             makeFolder(elsewhere, 0700);
             ASSERT_EQ(::symlink(Native(elsewhere).constData(), Native(f).constData()), 0);
         }},
        {"a plain file", false,
         [](const QString& f, const QString&) {
             QFile file(f);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
         }},
        {"a private folder whose lock file is a link", false,
         [&](const QString& f, const QString& elsewhere) {
             makeFolder(f, 0700);
             QFile target(elsewhere);
             ASSERT_TRUE(target.open(QIODevice::WriteOnly));
             target.close();
             ASSERT_EQ(::symlink(Native(elsewhere).constData(), Native(f + QStringLiteral("/name.lock")).constData()),
                       0);
         }},
        {"owned by another user", true,
         [&](const QString& f, const QString&) {
             makeFolder(f, 0700);
             ASSERT_EQ(::chown(Native(f).constData(), kNobody, kNobody), 0);
         }},
        {"a private folder whose lock file another user owns", true,
         [&](const QString& f, const QString&) {
             makeFolder(f, 0700);
             const QString lock = f + QStringLiteral("/name.lock");
             QFile file(lock);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.close();
             ASSERT_EQ(::chown(Native(lock).constData(), kNobody, kNobody), 0);
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.NeedsRoot && ::geteuid() != 0)
            continue;
        TTempTree tree;
        const QString folder = tree.Path(QStringLiteral("locks"));
        const QString elsewhere = tree.Path(QStringLiteral("elsewhere"));
        c.Prepare(folder, elsewhere);
        const QStringList before = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
        EXPECT_EQ(AcquireLockInPrivateFolder(folder, QStringLiteral("name")), TInstanceLockResult::ilFailed);
        EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System), before);
        EXPECT_FALSE(QFileInfo::exists(elsewhere + QStringLiteral("/name.lock")));
    }
}

// Another local user tries to keep our saver from starting: they make our
// private folder in the shared temporary folder first and hold a lock file in
// it, and they bind the abstract socket name that the lock once used. Their
// own lock is theirs alone. Needs root, to run the other user in a child.
TEST(InstanceLock, AnotherUserCannotHoldTheLockForUs)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run a second user";
    TRuntimeDirGuard guard;

    char baseTemplate[] = "/tmp/imagesaver-lock-test-XXXXXX";
    ASSERT_NE(::mkdtemp(baseTemplate), nullptr);
    const QString base = QString::fromLocal8Bit(baseTemplate);
    ASSERT_EQ(::chmod(baseTemplate, 01777), 0);  // shared like /tmp
    const QString ourFolder = PrivateLockFolder(base);
    const QString name = UniqueName("squat");

    int ready[2];
    int release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        ::close(release[1]);
        char result = 'x';
        if (::setgid(kNobody) == 0 && ::setuid(kNobody) == 0) {
            const QByteArray squat = Native(ourFolder);
            const QByteArray squatLock = Native(ourFolder + QLatin1Char('/') + name + QStringLiteral(".lock"));
            const int squatFd =
                ::mkdir(squat.constData(), 0777) == 0 && ::chmod(squat.constData(), 0777) == 0
                    ? ::open(squatLock.constData(), O_RDWR | O_CREAT, 0666)
                    : -1;
            (void)::fchmod(squatFd, 0666);
            const bool heldSquat = squatFd >= 0 && ::flock(squatFd, LOCK_EX | LOCK_NB) == 0;

            // The abstract socket name the lock used before, for root.
            const int socketFd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address {};
            address.sun_family = AF_UNIX;
            const QByteArray id = QStringLiteral("%1-0").arg(name).toUtf8();
            std::memcpy(address.sun_path + 1, id.constData(), static_cast<size_t>(id.size()));
            const bool boundSocket =
                ::bind(socketFd, reinterpret_cast<const sockaddr*>(&address),
                       static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + id.size()))
                == 0;

            const bool ownLock = AcquireLockInPrivateFolder(PrivateLockFolder(base), name)
                                 == TInstanceLockResult::ilAcquired;
            result = heldSquat && boundSocket && ownLock ? 'y' : 'n';
        }
        (void)!::write(ready[1], &result, 1);
        char ignored;
        (void)!::read(release[0], &ignored, 1);  // holds everything until the parent is done
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    char result = 0;
    ASSERT_EQ(::read(ready[0], &result, 1), 1);
    ::close(ready[0]);
    EXPECT_EQ(result, 'y') << "the other user could not set up its squat";
    EXPECT_EQ(OwnerOf(ourFolder), kNobody);

    // Our folder, made by them: not used, and never "already running".
    EXPECT_EQ(AcquireLockInPrivateFolder(ourFolder, name), TInstanceLockResult::ilFailed);
    // The abstract socket they bound is no longer part of the lock.
    qunsetenv("XDG_RUNTIME_DIR");
    const QString realFolderLock = PrivateLockFolder() + QLatin1Char('/') + name + QStringLiteral(".lock");
    EXPECT_EQ(AcquireInstanceLock(name), TInstanceLockResult::ilAcquired);
    QFile::remove(realFolderLock);

    // Once their folder is gone, ours is made and the lock taken, while they
    // still hold their own lock of the same name.
    ASSERT_TRUE(QDir(ourFolder).removeRecursively());
    EXPECT_EQ(AcquireLockInPrivateFolder(ourFolder, name), TInstanceLockResult::ilAcquired);
    EXPECT_EQ(OwnerOf(ourFolder), 0u);

    ::close(release[1]);
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(QDir(base).removeRecursively());
}

}  // namespace imagesaver::platform
