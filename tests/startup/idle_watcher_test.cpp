// `imagesaver --idle` on a session bus of the test's own, with stand-ins for
// Mutter's idle monitor, gnome-session and GNOME's lock screen: idle starts
// the show, an inhibitor holds it off, the lock ends it, and GNOME's own lock
// settings are not outlasted. The show runs on Qt's offscreen platform; it
// is seen running by the program's single-instance lock, which it holds.
#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusReply>
#include <QProcess>
#include <QThread>

#include "platform/instance_lock.h"
#include "private_session_bus.h"
#include "temp_tree.h"
#include "wait_until.h"

namespace {

const QString kMutter = QStringLiteral("org.gnome.Mutter.IdleMonitor");
const QString kMutterPath = QStringLiteral("/org/gnome/Mutter/IdleMonitor/Core");
const QString kSession = QStringLiteral("org.gnome.SessionManager");
const QString kSessionPath = QStringLiteral("/org/gnome/SessionManager");
const QString kLock = QStringLiteral("org.gnome.ScreenSaver");
const QString kLockPath = QStringLiteral("/org/gnome/ScreenSaver");

bool ShowRuns()
{
    return imagesaver::platform::InstanceLockHolder().has_value();
}

// Waits up to 30 s for `condition`.
bool WaitFor(const std::function<bool()>& condition)
{
    return test_support::WaitUntil(condition, 30000);
}

class IdleWatcherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!PrivateSessionBus::Installed())
            GTEST_SKIP() << "dbus-daemon or python3-dbusmock is not installed";
        ASSERT_TRUE(bus.ready);
        const QString runtime = tree.Folder(QStringLiteral("run"));
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
        ASSERT_TRUE(bus.StartMock(QStringLiteral("mutter_idle_monitor"), kMutter));
        ASSERT_TRUE(bus.StartMock(QStringLiteral("gnome_session"), kSession));
        ASSERT_TRUE(bus.StartMock(QStringLiteral("gnome_screensaver"), kLock));
        // The show after a minute; the stand-in says when that minute is over.
        tree.Write(QStringLiteral("config/imagesaver/idle.ini"), "[Idle]\nStartAfterMinutes=1\n");
    }
    void TearDown() override
    {
        if (watcher.state() != QProcess::NotRunning) {
            watcher.terminate();
            EXPECT_TRUE(watcher.waitForFinished(30000));
        }
        // The watcher ends its show with it.
        EXPECT_TRUE(WaitFor([] { return !ShowRuns(); }));
    }

    // GNOME's settings as the keyfile GSettings backend reads them.
    void GnomeSettings(const QByteArray& keyfile) { tree.Write(QStringLiteral("config/glib-2.0/settings/keyfile"), keyfile); }

    void StartWatcher()
    {
        QProcessEnvironment environment = bus.Environment();
        environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), bus.address);  // no logind there
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), tree.Path(QStringLiteral("run")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), tree.Path(QStringLiteral("config")));
        environment.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("keyfile"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("IMAGESAVER_DEBUG"), QStringLiteral("1"));
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XSCREENSAVER_WINDOW"})
            environment.remove(QLatin1String(name));
        watcher.setProcessEnvironment(environment);
        watcher.setProcessChannelMode(QProcess::ForwardedChannels);
        watcher.start(QStringLiteral(IMAGESAVER_BINARY_DIR "/bin/imagesaver"), {QStringLiteral("--idle")});
        ASSERT_TRUE(watcher.waitForStarted(10000));
        // Armed once Mutter holds its idle watch of one minute.
        ASSERT_TRUE(WaitFor([this] { return WatchIntervals() == std::vector<quint64>{60000}; }));
    }

    std::vector<quint64> WatchIntervals()
    {
        const QDBusMessage reply = bus.CallMock(kMutter, kMutterPath, QStringLiteral("Watches"));
        std::vector<quint64> intervals;
        const QDBusArgument list = reply.arguments().value(0).value<QDBusArgument>();
        list.beginArray();
        while (!list.atEnd()) {
            uint id = 0;
            quint64 interval = 0;
            list.beginStructure();
            list >> id >> interval;
            list.endStructure();
            if (interval > 0)
                intervals.push_back(interval);
        }
        list.endArray();
        return intervals;
    }

    void Mutter(const char* method) { bus.CallMock(kMutter, kMutterPath, QLatin1String(method)); }

    QStringList SessionInhibitors()
    {
        return bus.CallMock(kSession, kSessionPath, QStringLiteral("AppIds")).arguments().value(0).toStringList();
    }

    uint Inhibit(const QString& application)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(kSession, kSessionPath, kSession, QStringLiteral("Inhibit"));
        call.setArguments({application, 0u, QStringLiteral("playing a film"), 8u});
        return bus.Connection().call(call).arguments().value(0).toUInt();
    }

    TTempTree tree;
    PrivateSessionBus bus;
    QProcess watcher;
};

}  // namespace

TEST_F(IdleWatcherTest, InhibitorHoldsTheShowOffAndTheLockEndsIt)
{
    GnomeSettings("[org/gnome/desktop/session]\nidle-delay=uint32 0\n");  // GNOME itself never blanks
    StartWatcher();

    // A film holds the show off through one idle period...
    const uint film = Inhibit(QStringLiteral("org.example.Films"));
    Mutter("BecomeIdle");
    QThread::msleep(1500);
    EXPECT_FALSE(ShowRuns());
    // ...and when it ends, the show starts, with the watcher's own idle
    // inhibitor held in gnome-session so that GNOME's fade does not cover it.
    QDBusMessage uninhibit = QDBusMessage::createMethodCall(kSession, kSessionPath, kSession, QStringLiteral("Uninhibit"));
    uninhibit.setArguments({film});
    bus.Connection().call(uninhibit);
    ASSERT_TRUE(WaitFor(ShowRuns));
    EXPECT_TRUE(WaitFor([this] { return SessionInhibitors() == QStringList{QStringLiteral("imagesaver")}; }));

    // The lock screen coming up ends the show and gives the inhibitor back.
    bus.CallMock(kLock, kLockPath, QStringLiteral("SetActive"), {true});
    EXPECT_TRUE(WaitFor([] { return !ShowRuns(); }));
    EXPECT_TRUE(WaitFor([this] { return SessionInhibitors().isEmpty(); }));

    // Unlocked and back at work: the next idle period starts the show again.
    bus.CallMock(kLock, kLockPath, QStringLiteral("SetActive"), {false});
    Mutter("BecomeActive");
    Mutter("BecomeIdle");
    EXPECT_TRUE(WaitFor(ShowRuns));
}

TEST_F(IdleWatcherTest, LocksNoLaterThanGnomeWouldHave)
{
    // GNOME would blank after 63 s without input and lock at once: with the
    // show after 60 s, the watcher asks GNOME to lock 3 s into the show.
    GnomeSettings("[org/gnome/desktop/session]\nidle-delay=uint32 63\n"
                  "[org/gnome/desktop/screensaver]\nlock-enabled=true\nlock-delay=uint32 0\n");
    StartWatcher();
    Mutter("BecomeIdle");
    ASSERT_TRUE(WaitFor(ShowRuns));
    ASSERT_TRUE(WaitFor([this] {
        return bus.Connection()
            .call(QDBusMessage::createMethodCall(kLock, kLockPath, kLock, QStringLiteral("GetActive")))
            .arguments()
            .value(0)
            .toBool();
    }));
    EXPECT_TRUE(WaitFor([] { return !ShowRuns(); }));
}

TEST_F(IdleWatcherTest, SecondWatcherIsRefusedInOneLine)
{
    StartWatcher();
    QProcess second;
    second.setProcessEnvironment(watcher.processEnvironment());
    second.start(QStringLiteral(IMAGESAVER_BINARY_DIR "/bin/imagesaver"), {QStringLiteral("--idle")});
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitCode(), 1);
    EXPECT_EQ(second.readAllStandardError(), "imagesaver: the idle watcher already runs in this session\n");
}
