// `imagesaver --idle` on real servers: headless sway, mutter and KWin, and an
// X server of the test's own. On each, the input left alone starts the
// show; a key ends it and the watcher, re-armed, starts it again after the
// next idle period; something that asks the session to stay awake (a Wayland
// idle inhibitor, gnome-session's inhibitor list, org.freedesktop.ScreenSaver
// served by the watcher) keeps it off until let go. The idle time is a few
// seconds (IMAGESAVER_IDLE_SECONDS); the show is seen running by the
// program's single-instance lock, which it holds.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <iostream>
#include <memory>

#include "headless_compositor.h"
#include "platform/instance_lock.h"
#include "private_session_bus.h"
#include "private_x_server.h"
#include "temp_tree.h"
#include "wait_until.h"

namespace {

using Kind = HeadlessCompositor::Kind;

constexpr int kIdleSeconds = 2;
// Generous: CI shares two cores between many programs.
constexpr int kWaitMs = 30000;
// How long an inhibitor is seen to hold the show off: well past the idle time.
constexpr int kHeldOffMs = (kIdleSeconds + 4) * 1000;

enum class Server { Sway, Mutter, KWin, X11 };

const char* ServerName(Server server)
{
    switch (server) {
    case Server::Sway: return "sway";
    case Server::Mutter: return "mutter";
    case Server::KWin: return "KWin";
    case Server::X11: return "X11";
    }
    return "";
}

bool ShowRuns()
{
    return imagesaver::platform::InstanceLockHolder().has_value();
}

// Figures go to the test's output for the record; nothing asserts speed.
void Note(const std::string& what, qint64 ms)
{
    std::cout << "[ figure ] " << ::testing::UnitTest::GetInstance()->current_test_info()->name() << ": " << what << " "
              << ms << " ms" << std::endl;
}

class IdleEndToEnd : public ::testing::TestWithParam<Server> {
protected:
    void SetUp() override
    {
        if (!PrivateSessionBus::Installed())
            GTEST_SKIP() << "dbus-daemon or python3-dbusmock is not installed";
        const QString runtime = tree.Folder(QStringLiteral("run"));
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
        // The user's own saver, with a picture to show.
        tree.Write(QStringLiteral("config/imagesaver/imagesaver.002"),
                   QStringLiteral("[Set]\nImageInterval=1\n[Pictures]\n%1/pictures/jpeg/=1\n")
                       .arg(QStringLiteral(IMAGESAVER_TEST_DATA))
                       .toUtf8());

        QProcessEnvironment environment;
        if (GetParam() == Server::X11) {
            if (!PrivateXServer::Installed() || QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
                GTEST_SKIP() << "Xvfb and xdotool are needed";
            x = std::make_unique<PrivateXServer>(QStringLiteral("800x600x24"), QStringList{QStringLiteral("-noreset")}, 150);
            ASSERT_TRUE(x->ready);
            environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("DISPLAY"), x->name);
            environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
            environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        } else {
            const Kind kind = GetParam() == Server::Sway ? Kind::Sway : GetParam() == Server::Mutter ? Kind::Mutter : Kind::KWin;
            const QString missing = HeadlessCompositor::Missing(kind);
            if (!missing.isEmpty())
                GTEST_SKIP() << missing.toStdString() << " is needed";
            compositor = std::make_unique<HeadlessCompositor>(kind);
            ASSERT_TRUE(compositor->ready) << "see " << compositor->LogPath().toStdString();
            environment = compositor->ClientEnvironment(runtime);
        }
        // mutter and KWin come with a bus of their own; sway and X11 get one.
        busAddress = compositor ? compositor->BusAddress() : QString();
        if (busAddress.isEmpty()) {
            bus = std::make_unique<PrivateSessionBus>();
            ASSERT_TRUE(bus->ready);
            busAddress = bus->address;
        }
        if (GetParam() == Server::Mutter) {
            // gnome-session cannot run here: its stand-in holds the inhibitor list.
            sessionManager.setProcessEnvironment(compositor->ClientEnvironment(runtime));
            sessionManager.setStandardOutputFile(QProcess::nullDevice());
            sessionManager.start(PrivateSessionBus::Python(),
                                 {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--session"),
                                  QStringLiteral("--template"),
                                  QStringLiteral(IMAGESAVER_TEST_SUPPORT "/dbusmock/gnome_session.py")});
            ASSERT_TRUE(test_support::WaitUntil([&] { return Registered(QStringLiteral("org.gnome.SessionManager")); }, kWaitMs));
        }
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
        environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), busAddress);  // no logind there
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), tree.Path(QStringLiteral("config")));
        environment.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
        environment.insert(QStringLiteral("IMAGESAVER_IDLE_SECONDS"), QString::number(kIdleSeconds));
        environment.insert(QStringLiteral("IMAGESAVER_DEBUG"), QStringLiteral("1"));
        environment.remove(QStringLiteral("XSCREENSAVER_WINDOW"));
        watcher.setProcessEnvironment(environment);
        watcher.setProcessChannelMode(QProcess::MergedChannels);
        watcher.setStandardOutputFile(tree.Path(QStringLiteral("watcher.log")));
    }

    void TearDown() override
    {
        if (watcher.state() != QProcess::NotRunning) {
            watcher.terminate();
            EXPECT_TRUE(watcher.waitForFinished(kWaitMs));
        }
        EXPECT_TRUE(test_support::WaitUntil([] { return !ShowRuns(); }, kWaitMs)) << "the watcher ends its show with it";
        if (HasFailure()) {
            std::cout << "The watcher's output:\n" << WatcherLog().toStdString() << std::endl;
        }
        QDBusConnection::disconnectFromBus(ConnectionName());
        if (sessionManager.state() != QProcess::NotRunning) {
            sessionManager.terminate();
            sessionManager.waitForFinished(5000);
        }
    }

    // The test's own connection to this run's bus (a name of its own: Qt
    // hands back an open connection of the same name, to whatever bus).
    QString ConnectionName() const { return QStringLiteral("idle-e2e-%1").arg(reinterpret_cast<quintptr>(this)); }
    QDBusConnection Bus() const { return QDBusConnection::connectToBus(busAddress, ConnectionName()); }
    bool Registered(const QString& name) const { return Bus().interface()->isServiceRegistered(name).value(); }

    bool PressKey()
    {
        if (compositor)
            return compositor->PressKey(QStringLiteral("a"));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), x->name);
        QProcess tool;
        tool.setProcessEnvironment(environment);
        tool.start(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("a")});
        return tool.waitForFinished(10000) && tool.exitCode() == 0;
    }

    // Waits for the show to start, and notes how long it took: until its
    // process holds the program's lock, and until its window covers the
    // screen (its own debug line, just before the window is shown).
    void ExpectShowStarts(const std::string& figure)
    {
        QElapsedTimer clock;
        clock.start();
        const qsizetype covered = WatcherLog().count("covering monitor");
        ASSERT_TRUE(test_support::WaitUntil(ShowRuns, kWaitMs)) << figure;
        Note(figure + ": show's process running", clock.elapsed());
        ASSERT_TRUE(test_support::WaitUntil([&] { return WatcherLog().count("covering monitor") > covered; }, kWaitMs));
        Note(figure + ": show's window shown", clock.elapsed());
    }

    // A key ends the show. The show takes keys once its window is up and
    // holds the keyboard, which the test cannot see: a key is pressed again
    // every few seconds until the show is gone.
    void EndShowWithAKey()
    {
        QElapsedTimer waited;
        waited.start();
        QElapsedTimer sinceKey;
        do {
            ASSERT_TRUE(PressKey());
            sinceKey.start();
        } while (!test_support::WaitUntil([] { return !ShowRuns(); }, 3000) && waited.elapsed() < kWaitMs);
        ASSERT_FALSE(ShowRuns()) << "no key ended the show";
        Note("key -> show gone", sinceKey.elapsed());
    }

    QByteArray WatcherLog() const
    {
        QFile log(tree.Path(QStringLiteral("watcher.log")));
        return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
    }

    // Holds the session awake the way this server hears: a Wayland idle
    // inhibitor on sway and KWin, gnome-session's list under mutter, and
    // org.freedesktop.ScreenSaver, served by the watcher, on X11.
    void HoldAwake()
    {
        switch (GetParam()) {
        case Server::Sway:
        case Server::KWin:
            inhibitor.setProcessEnvironment(compositor->ClientEnvironment(tree.Path(QStringLiteral("run"))));
            inhibitor.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            inhibitor.start(HeadlessCompositor::TestClient(), {QStringLiteral("inhibit")});
            ASSERT_TRUE(inhibitor.waitForReadyRead(kWaitMs));
            ASSERT_EQ(inhibitor.readLine().trimmed(), "inhibiting");
            break;
        case Server::Mutter: {
            QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.gnome.SessionManager"), QStringLiteral("/org/gnome/SessionManager"),
                                                               QStringLiteral("org.gnome.SessionManager"), QStringLiteral("Inhibit"));
            call.setArguments({QStringLiteral("org.example.Films"), 0u, QStringLiteral("playing a film"), 8u});
            const QDBusMessage reply = Bus().call(call, QDBus::Block, kWaitMs);
            ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
            cookie = reply.arguments().value(0).toUInt();
            break;
        }
        case Server::X11: {
            ASSERT_TRUE(test_support::WaitUntil([&] { return Registered(QStringLiteral("org.freedesktop.ScreenSaver")); }, kWaitMs));
            QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/org/freedesktop/ScreenSaver"),
                                                               QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("Inhibit"));
            call.setArguments({QStringLiteral("Films"), QStringLiteral("playing a film")});
            const QDBusMessage reply = Bus().call(call, QDBus::Block, kWaitMs);
            ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
            cookie = reply.arguments().value(0).toUInt();
            break;
        }
        }
    }

    void LetGo()
    {
        switch (GetParam()) {
        case Server::Sway:
        case Server::KWin:
            inhibitor.closeWriteChannel();
            inhibitor.terminate();
            inhibitor.waitForFinished(5000);
            break;
        case Server::Mutter: {
            QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.gnome.SessionManager"), QStringLiteral("/org/gnome/SessionManager"),
                                                               QStringLiteral("org.gnome.SessionManager"), QStringLiteral("Uninhibit"));
            call.setArguments({cookie});
            Bus().call(call, QDBus::Block, kWaitMs);
            break;
        }
        case Server::X11: {
            QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/org/freedesktop/ScreenSaver"),
                                                               QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("UnInhibit"));
            call.setArguments({cookie});
            Bus().call(call, QDBus::Block, kWaitMs);
            break;
        }
        }
    }

    TTempTree tree;
    std::unique_ptr<HeadlessCompositor> compositor;
    std::unique_ptr<PrivateXServer> x;
    std::unique_ptr<PrivateSessionBus> bus;
    QString busAddress;
    QProcess sessionManager;
    QProcess watcher;
    QProcess inhibitor;
    uint cookie = 0;
};

}  // namespace

TEST_P(IdleEndToEnd, IdleStartsTheShowAKeyEndsItAndAnInhibitorHoldsItOff)
{
    watcher.start(QStringLiteral(IMAGESAVER_BINARY_DIR "/bin/imagesaver"), {QStringLiteral("--idle")});
    ASSERT_TRUE(watcher.waitForStarted(10000));
    ExpectShowStarts("watcher started, idle time 2000 ms");

    // A key ends the show; the watcher, re-armed, starts it after the next
    // idle period.
    EndShowWithAKey();
    ExpectShowStarts("show gone, idle time 2000 ms");
    EndShowWithAKey();

    // Held awake: no show however long the input is left alone.
    HoldAwake();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(PressKey());  // the idle period begins again with the inhibitor held
    EXPECT_FALSE(test_support::WaitUntil(ShowRuns, kHeldOffMs)) << "the show started while the session was held awake";
    LetGo();
    ExpectShowStarts("inhibitor let go");
    EXPECT_EQ(watcher.state(), QProcess::Running);
}

INSTANTIATE_TEST_SUITE_P(Servers, IdleEndToEnd, ::testing::Values(Server::Sway, Server::Mutter, Server::KWin, Server::X11),
                         [](const ::testing::TestParamInfo<Server>& info) { return std::string(ServerName(info.param)); });
