// The per-user single-instance lock.
#include <QCoreApplication>

#include "platform/instance_lock.h"
#include "temp_tree.h"

TEST(InstanceLock, SecondHolderIsTurnedAwayInBothMechanisms)
{
    TTempTree tree;
    // A lock file in the runtime folder...
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(tree.Path()));
    EXPECT_EQ(AcquireInstanceLock(QStringLiteral("imagesaver-test-a")), TInstanceLockResult::ilAcquired);
    EXPECT_EQ(AcquireInstanceLock(QStringLiteral("imagesaver-test-a")), TInstanceLockResult::ilAlreadyRunning);
    EXPECT_EQ(AcquireInstanceLock(QStringLiteral("imagesaver-test-b")), TInstanceLockResult::ilAcquired);
    EXPECT_TRUE(QFileInfo::exists(tree.Path(QStringLiteral("imagesaver-test-a.lock"))));

    // ...and an abstract socket without one.
    qunsetenv("XDG_RUNTIME_DIR");
    const QString name = QStringLiteral("imagesaver-test-%1").arg(QCoreApplication::applicationPid());
    EXPECT_EQ(AcquireInstanceLock(name), TInstanceLockResult::ilAcquired);
    EXPECT_EQ(AcquireInstanceLock(name), TInstanceLockResult::ilAlreadyRunning);

    // A runtime folder that cannot hold the lock lets the program run.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(tree.Path(QStringLiteral("missing"))));
    EXPECT_NE(AcquireInstanceLock(QStringLiteral("imagesaver-test-c")), TInstanceLockResult::ilAlreadyRunning);
}
