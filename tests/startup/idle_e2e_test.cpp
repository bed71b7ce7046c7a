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
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <cstring>
#include <iostream>
#include <limits>
#include <memory>
#include <optional>

#include "headless_compositor.h"
#include "platform/instance_lock.h"
#include "private_session_bus.h"
#include "private_x_server.h"
#include "temp_tree.h"
#include "wait_until.h"

// After every Qt header: Xlib's macros clash with Qt's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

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
            compositor = std::make_unique<HeadlessCompositor>(kind, 1, QSize(800, 600), lockScreen);
            ASSERT_TRUE(compositor->ready) << "see " << compositor->LogPath().toStdString();
            environment = compositor->ClientEnvironment(runtime);
        }
        // mutter and KWin come with a bus of their own; sway and X11 get one.
        if (compositor && !compositor->BusAddress().isEmpty())
            bus = std::make_unique<PrivateSessionBus>(compositor->BusAddress());
        else
            bus = std::make_unique<PrivateSessionBus>();
        ASSERT_TRUE(bus->ready);
        busAddress = bus->address;
        if (GetParam() == Server::Mutter) {
            // gnome-session cannot run here: its stand-in holds the inhibitor list.
            ASSERT_TRUE(bus->StartMock(QStringLiteral("gnome_session"), QStringLiteral("org.gnome.SessionManager")));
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

    // How many windows the shows so far have shown: a baseline taken before
    // whatever lets the next show start.
    qsizetype ShowWindowsSoFar() const { return WatcherLog().count("covering monitor"); }
    // How many shows the watcher has decided to start.
    qsizetype ShowsStarted() const { return WatcherLog().count("start the show"); }

    // Waits for the show to start, and notes how long it took: until its
    // process holds the program's lock, and until its window covers the
    // screen (its own debug line, just before the window is shown). A show
    // that may start at once is given the baseline taken before it could.
    void ExpectShowStarts(const std::string& figure, std::optional<qsizetype> windowsBefore = std::nullopt)
    {
        QElapsedTimer clock;
        clock.start();
        const qsizetype covered = windowsBefore.value_or(ShowWindowsSoFar());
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

    bool lockScreen = false;  // KWin with its screen locker
    TTempTree tree;
    std::unique_ptr<HeadlessCompositor> compositor;
    std::unique_ptr<PrivateXServer> x;
    std::unique_ptr<PrivateSessionBus> bus;
    QString busAddress;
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
    // Idle long since: the show may be up before LetGo() returns.
    const qsizetype windowsBefore = ShowWindowsSoFar();
    LetGo();
    ExpectShowStarts("inhibitor let go", windowsBefore);
    EXPECT_EQ(watcher.state(), QProcess::Running);
}

INSTANTIATE_TEST_SUITE_P(Servers, IdleEndToEnd, ::testing::Values(Server::Sway, Server::Mutter, Server::KWin, Server::X11),
                         [](const ::testing::TestParamInfo<Server>& info) { return std::string(ServerName(info.param)); });

namespace {

const QString kGnome = QStringLiteral("org.gnome.ScreenSaver");
const QString kGnomePath = QStringLiteral("/org/gnome/ScreenSaver");
const QString kFreedesktop = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kLogind = QStringLiteral("org.freedesktop.login1");
const QString kLogindSession = QStringLiteral("org.freedesktop.login1.Session");
const QString kSessionPath = QStringLiteral("/org/freedesktop/login1/session/c1");
constexpr int kLockSeconds = 2;

// The desktop's lock screen on each server. KWin's own screen locker runs in
// the compositor: it serves org.freedesktop.ScreenSaver, and logind's Unlock
// (a stand-in on the compositor's bus, as `loginctl unlock-session` sends
// it) takes it down. gnome-shell's lock screen cannot run here: a stand-in
// of org.gnome.ScreenSaver beside the real mutter. On sway the locker is
// swaylock, run by swayidle on logind's Lock; it sets no LockedHint and says
// nothing when the user unlocks: a logind stand-in that only sends Lock. On
// X11 a locker that sets LockedHint, as light-locker does.
class IdleLockEndToEnd : public IdleEndToEnd {
protected:
    IdleLockEndToEnd() { lockScreen = true; }

    void SetUp() override
    {
        IdleEndToEnd::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        switch (GetParam()) {
        case Server::Mutter: ASSERT_TRUE(bus->StartMock(QStringLiteral("gnome_screensaver"), kGnome)); break;
        case Server::KWin:
            ASSERT_TRUE(bus->WaitForName(kFreedesktop, true)) << "KWin's screen locker is not on the bus";
            ASSERT_TRUE(bus->StartMock(QStringLiteral("logind"), kLogind));
            break;
        case Server::Sway: ASSERT_TRUE(bus->StartMock(QStringLiteral("logind"), kLogind)); break;
        case Server::X11:
            ASSERT_TRUE(bus->StartMock(QStringLiteral("logind"), kLogind, QStringLiteral(R"({"locker_sets_hint": true})")));
            break;
        }
        QProcessEnvironment environment = watcher.processEnvironment();
        environment.insert(QStringLiteral("IMAGESAVER_LOCK_SECONDS"), QString::number(kLockSeconds));
        watcher.setProcessEnvironment(environment);
    }

    QDBusMessage Call(const QString& service, const QString& path, const QString& interface, const QString& method,
                      const QVariantList& arguments = {})
    {
        QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, method);
        call.setArguments(arguments);
        return Bus().call(call, QDBus::Block, kWaitMs);
    }

    // How often logind was asked to lock the session.
    int LogindLocks()
    {
        const QDBusMessage reply = bus->CallMock(kLogind, kSessionPath, QStringLiteral("GetMethodCalls"), {QStringLiteral("Lock")});
        const QDBusArgument calls = reply.arguments().value(0).value<QDBusArgument>();
        int count = 0;
        calls.beginArray();
        while (!calls.atEnd()) {
            quint64 time = 0;
            QVariantList arguments;
            calls.beginStructure();
            calls >> time >> arguments;
            calls.endStructure();
            ++count;
        }
        calls.endArray();
        return count;
    }

    // The user locks the screen the way their desktop offers.
    void Lock()
    {
        switch (GetParam()) {
        case Server::Mutter: bus->CallMock(kGnome, kGnomePath, QStringLiteral("SetActive"), {true}); break;
        case Server::KWin: Call(kFreedesktop, QStringLiteral("/ScreenSaver"), kFreedesktop, QStringLiteral("Lock")); break;
        case Server::Sway:
        case Server::X11: Call(kLogind, kSessionPath, kLogindSession, QStringLiteral("Lock")); break;
        }
    }

    // Whether the lock screen is up; on sway, whether logind has been asked
    // to lock more than `logindLocksBefore` times (swaylock then comes up).
    bool LockActive(int logindLocksBefore)
    {
        switch (GetParam()) {
        case Server::Mutter:
            return Call(kGnome, kGnomePath, kGnome, QStringLiteral("GetActive")).arguments().value(0).toBool();
        case Server::KWin:
            return Call(kFreedesktop, QStringLiteral("/ScreenSaver"), kFreedesktop, QStringLiteral("GetActive"))
                .arguments()
                .value(0)
                .toBool();
        case Server::Sway: return LogindLocks() > logindLocksBefore;
        case Server::X11:
            return Call(kLogind, kSessionPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                        {kLogindSession, QStringLiteral("LockedHint")})
                .arguments()
                .value(0)
                .value<QDBusVariant>()
                .variant()
                .toBool();
        }
        return false;
    }

    // The user unlocks. swaylock says nothing when it goes.
    void Unlock()
    {
        switch (GetParam()) {
        case Server::Mutter: bus->CallMock(kGnome, kGnomePath, QStringLiteral("SetActive"), {false}); break;
        case Server::KWin:
        case Server::X11: bus->CallMock(kLogind, QStringLiteral("/org/freedesktop/login1"), QStringLiteral("SetLockedHint"), {false}); break;
        case Server::Sway: break;
        }
        ASSERT_TRUE(test_support::WaitUntil([&] { return !LockActive(std::numeric_limits<int>::max()); }, kWaitMs));
    }

    // Waits for the lock screen, then for the show to go: the time between
    // is the figure noted.
    void ExpectLockEndsTheShow(const std::string& figure, int logindLocksBefore)
    {
        ASSERT_TRUE(test_support::WaitUntil([&] { return LockActive(logindLocksBefore); }, kWaitMs)) << "no lock screen";
        QElapsedTimer clock;
        clock.start();
        ASSERT_TRUE(test_support::WaitUntil([] { return !ShowRuns(); }, kWaitMs)) << "the show runs under the lock screen";
        Note(figure, clock.elapsed());
    }
};

}  // namespace

TEST_P(IdleLockEndToEnd, TheLockEndsTheShowAndLockAfterAsksTheDesktopToLock)
{
    watcher.start(QStringLiteral(IMAGESAVER_BINARY_DIR "/bin/imagesaver"), {QStringLiteral("--idle")});
    ASSERT_TRUE(watcher.waitForStarted(10000));
    ExpectShowStarts("watcher started, idle time 2000 ms");

    // The user locks the screen: the show goes, and stays gone while the
    // screen is locked, however long the input is left alone.
    const int locksBefore = GetParam() == Server::Sway ? LogindLocks() : 0;
    Lock();
    ExpectLockEndsTheShow("lock active -> show gone", locksBefore);
    EXPECT_FALSE(test_support::WaitUntil(ShowRuns, kHeldOffMs)) << "a show started under the lock screen";
    Unlock();
    EXPECT_FALSE(ShowRuns()) << "the show waits behind the lock screen";

    // "Lock the screen after the show has run M minutes" (here seconds):
    // once back at work and idle again, the show starts, and after M the
    // watcher asks the desktop's own locker, whose lock ends the show.
    tree.Write(QStringLiteral("config/imagesaver/idle.ini"), "[Idle]\nStartAfterMinutes=1\nLockScreen=1\nLockAfterMinutes=1\n");
    const QDBusMessage reload = Call(QStringLiteral("invalid.imagesaver.IdleWatcher"), QStringLiteral("/invalid/imagesaver/IdleWatcher"),
                                     QStringLiteral("invalid.imagesaver.IdleWatcher"), QStringLiteral("Reload"));
    ASSERT_EQ(reload.type(), QDBusMessage::ReplyMessage) << reload.errorMessage().toStdString();
    const qsizetype showsBefore = ShowsStarted();
    ASSERT_TRUE(PressKey());
    const int locksAfterReload = GetParam() == Server::Sway ? LogindLocks() : 0;
    // The lock comes M after the show's process starts, which on a slow
    // machine (or under a sanitizer) may be before its window is up: the
    // show's start is seen in the watcher's decision, not on screen.
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(test_support::WaitUntil([&] { return ShowsStarted() > showsBefore; }, kWaitMs)) << "no show after the input";
    Note("unlocked, input, idle again: watcher starts the show", clock.elapsed());
    ExpectLockEndsTheShow("lock after 2 s: lock active -> show gone", locksAfterReload);
    EXPECT_EQ(watcher.state(), QProcess::Running);
}

INSTANTIATE_TEST_SUITE_P(Servers, IdleLockEndToEnd, ::testing::Values(Server::Sway, Server::Mutter, Server::KWin, Server::X11),
                         [](const ::testing::TestParamInfo<Server>& info) { return std::string(ServerName(info.param)); });

namespace {

// The window manager's part, played by the test on its own X server: windows
// of the test's own, the root's _NET_ACTIVE_WINDOW naming the active one and
// a window's _NET_WM_STATE saying it is full screen.
class WindowManagerPart {
public:
    explicit WindowManagerPart(const QString& display) : x_(XOpenDisplay(display.toLocal8Bit().constData())) {}
    ~WindowManagerPart()
    {
        if (x_ != nullptr)
            XCloseDisplay(x_);
    }
    bool Connected() const { return x_ != nullptr; }

    Window Create(const char* title)
    {
        const Window window = XCreateSimpleWindow(x_, DefaultRootWindow(x_), 0, 0, 200, 100, 0, 0, 0);
        XChangeProperty(x_, window, Intern("_NET_WM_NAME"), Intern("UTF8_STRING"), 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(title), int(std::strlen(title)));
        XFlush(x_);
        return window;
    }
    void Activate(Window window)
    {
        const unsigned long value = window;
        XChangeProperty(x_, DefaultRootWindow(x_), Intern("_NET_ACTIVE_WINDOW"), XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&value), 1);
        XFlush(x_);
    }
    void SetFullscreen(Window window, bool fullscreen)
    {
        const unsigned long state = Intern("_NET_WM_STATE_FULLSCREEN");
        XChangeProperty(x_, window, Intern("_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&state), fullscreen ? 1 : 0);
        XFlush(x_);
    }

private:
    Atom Intern(const char* name) { return XInternAtom(x_, name, False); }
    Display* x_;
};

// On X11 a full-screen active window holds the show off (a film, a
// presentation), and the watcher hears the moment it stops holding: another
// window becomes active, or the window leaves full screen.
class FullscreenEndToEnd : public IdleEndToEnd {
protected:
    qsizetype HeldOffByFullscreen() const { return WatcherLog().count("held off by full-screen window: full-screen Film"); }
};

}  // namespace

TEST_P(FullscreenEndToEnd, FullscreenWindowHoldsTheShowOffUntilItGoes)
{
    WindowManagerPart windows(x->name);
    ASSERT_TRUE(windows.Connected());
    const Window film = windows.Create("Film");
    const Window editor = windows.Create("Editor");
    windows.SetFullscreen(film, true);
    windows.Activate(film);

    watcher.start(QStringLiteral(IMAGESAVER_BINARY_DIR "/bin/imagesaver"), {QStringLiteral("--idle")});
    ASSERT_TRUE(watcher.waitForStarted(10000));
    ASSERT_TRUE(test_support::WaitUntil([&] { return HeldOffByFullscreen() == 1; }, kWaitMs));
    EXPECT_FALSE(ShowRuns());
    // Another window comes to the front: the show starts without input.
    const qsizetype windowsBefore = ShowWindowsSoFar();
    windows.Activate(editor);
    ExpectShowStarts("the full-screen window is no longer active", windowsBefore);
    EndShowWithAKey();

    // The active window goes full screen, and after an idle period leaves it.
    windows.Activate(film);
    ASSERT_TRUE(PressKey());
    ASSERT_TRUE(test_support::WaitUntil([&] { return HeldOffByFullscreen() == 2; }, kWaitMs));
    EXPECT_FALSE(ShowRuns());
    const qsizetype windowsBeforeLeaving = ShowWindowsSoFar();
    windows.SetFullscreen(film, false);
    ExpectShowStarts("the active window left full screen", windowsBeforeLeaving);
}

INSTANTIATE_TEST_SUITE_P(Servers, FullscreenEndToEnd, ::testing::Values(Server::X11),
                         [](const ::testing::TestParamInfo<Server>& info) { return std::string(ServerName(info.param)); });
