#pragma once
// A real Wayland compositor of the test's own, headless: sway (wlroots,
// pixman renderer), mutter (GNOME's) or KWin (KDE's), each with its own
// runtime folder, and mutter and KWin with a private session bus of their
// own (BusAddress()), never the machine's. Input goes through what each one
// offers a test: wtype's virtual keyboard on sway, the RemoteDesktop D-Bus
// API on mutter, KWin's fake input (through one wayland_test_client for the
// compositor's life) on KWin.
//
// sway refuses to run as root, so under root it runs as "nobody"; clients
// reach its socket by path. KWin's installed binary carries a file capability
// that containers refuse to execute, so a copy of it runs instead (named
// kwin_wayland still, as KWin loads its own Qt platform only then).
//
// `ready` is true once clients can connect to Socket(); Missing() names what
// a kind needs that is not installed, for the test to skip.
#include <QByteArray>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSize>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include "wait_until.h"

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

class HeadlessCompositor {
public:
    enum class Kind { Sway, Mutter, KWin };

    static QString KindName(Kind kind)
    {
        switch (kind) {
        case Kind::Sway: return QStringLiteral("sway");
        case Kind::Mutter: return QStringLiteral("mutter");
        case Kind::KWin: return QStringLiteral("KWin");
        }
        return {};
    }

    // The programs `kind` needs that are missing, empty when it can run.
    static QString Missing(Kind kind)
    {
        QStringList needed;
        switch (kind) {
        case Kind::Sway: needed = {"sway", "swaymsg", "wtype", "setpriv"}; break;
        case Kind::Mutter: needed = {"mutter", "dbus-daemon"}; break;
        case Kind::KWin: needed = {"kwin_wayland", "dbus-daemon"}; break;
        }
        QStringList missing;
        for (const QString& program : needed)
            if (QStandardPaths::findExecutable(program).isEmpty())
                missing << program;
        if (kind == Kind::KWin && !QFileInfo::exists(TestClient()))
            missing << TestClient();
        return missing.join(' ');
    }

    // `outputs` outputs of `output` pixels side by side (sway: a third can be
    // added with `swaymsg create_output`; the others have one). `lockScreen`:
    // KWin runs its screen locker, which serves org.freedesktop.ScreenSaver
    // and hears logind's Lock and Unlock on the compositor's bus, standing in
    // for the system bus.
    explicit HeadlessCompositor(Kind kind, int outputs = 1, QSize output = QSize(800, 600), bool lockScreen = false)
        : kind_(kind), lockScreen_(lockScreen)
    {
        if (!home_.isValid())
            return;
        runtime_ = home_.filePath("run");
        QDir().mkpath(runtime_);
        ::chmod(QFile::encodeName(runtime_).constData(), 0700);
        QElapsedTimer started;
        started.start();
        switch (kind) {
        case Kind::Sway: StartSway(outputs, output); break;
        case Kind::Mutter: StartMutter(outputs, output); break;
        case Kind::KWin: StartKWin(outputs, output); break;
        }
        startMs = started.elapsed();
    }
    ~HeadlessCompositor()
    {
        if (remoteDesktop_ != nullptr) {
            remoteDesktop_->call(QDBusMessage::createMethodCall("org.gnome.Mutter.RemoteDesktop", session_,
                                                                "org.gnome.Mutter.RemoteDesktop.Session", "Stop"));
            QDBusConnection::disconnectFromBus(busConnectionName_);
            delete remoteDesktop_;
        }
        kwinInput_.closeWriteChannel();
        End(kwinInput_);
        End(compositor_);
        End(bus_);
    }
    HeadlessCompositor(const HeadlessCompositor&) = delete;
    HeadlessCompositor& operator=(const HeadlessCompositor&) = delete;

    bool ready = false;
    qint64 startMs = 0;  // from start to ready, for the record

    Kind kind() const { return kind_; }
    QString Socket() const { return socket_; }
    QString BusAddress() const { return busAddress_; }
    QString SwaySocket() const { return swaySocket_; }
    QString LogPath() const { return home_.filePath("compositor.log"); }
    qint64 Pid() const { return compositor_.processId(); }

    // The compositor dies at once, as a crashed one does.
    void Kill()
    {
        compositor_.kill();
        compositor_.waitForFinished(5000);
    }

    // An environment for a client of this compositor: the socket, and the
    // compositor's bus or, without one, an address nobody serves so that no
    // client can fall back on the machine's bus or start one.
    QProcessEnvironment ClientEnvironment(const QString& clientRuntime) const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("WAYLAND_DISPLAY", socket_);
        environment.insert("XDG_RUNTIME_DIR", clientRuntime);
        environment.insert("XDG_SESSION_TYPE", "wayland");
        environment.insert("DBUS_SESSION_BUS_ADDRESS",
                           busAddress_.isEmpty() ? "unix:path=" + home_.filePath("no-bus") : busAddress_);
        environment.remove("DISPLAY");
        environment.remove("QT_QPA_PLATFORM");
        return environment;
    }

    // Presses and releases a key, named as X names its key symbol ("a",
    // "Escape", "Shift_L"). On sway, wtype's keyboard is new to the seat each
    // time: a pause of 600 ms lets the focused client take it up first.
    bool PressKey(const QString& name)
    {
        const Key* key = FindKey(name);
        if (key == nullptr)
            return false;
        switch (kind_) {
        case Kind::Sway: return Run("wtype", {"-s", "600", "-k", name});
        case Kind::Mutter:
            return RemoteDesktop("NotifyKeyboardKeysym", {key->keysym, true})
                   && RemoteDesktop("NotifyKeyboardKeysym", {key->keysym, false});
        case Kind::KWin: return KWinInput(QStringLiteral("key %1").arg(key->evdev));
        }
        return false;
    }

    // Moves the pointer by (dx, dy); sway here has no pointer at all.
    bool MovePointer(double dx, double dy)
    {
        switch (kind_) {
        case Kind::Sway: return false;
        case Kind::Mutter: return RemoteDesktop("NotifyPointerMotionRelative", {dx, dy});
        case Kind::KWin: return KWinInput(QStringLiteral("pointer %1 %2").arg(dx).arg(dy));
        }
        return false;
    }

    // Runs a client program of this compositor; true when it succeeded.
    bool Run(const QString& program, const QStringList& arguments, QByteArray* output = nullptr) const
    {
        QProcess tool;
        QProcessEnvironment environment = ClientEnvironment(home_.filePath("client-run"));
        QDir().mkpath(home_.filePath("client-run"));
        if (!swaySocket_.isEmpty())
            environment.insert("SWAYSOCK", swaySocket_);
        tool.setProcessEnvironment(environment);
        tool.start(program, arguments);
        const bool done = tool.waitForFinished(10000) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
        if (output != nullptr)
            *output = tool.readAllStandardOutput();
        return done;
    }

    // The helper that holds idle inhibitors and types on KWin.
    static QString TestClient() { return QStringLiteral(IMAGESAVER_BINARY_DIR "/bin/wayland_test_client"); }

private:
    struct Key {
        const char* name;
        uint keysym;  // X key symbol (mutter)
        uint evdev;   // Linux key code (KWin)
    };
    static const Key* FindKey(const QString& name)
    {
        static const Key keys[] = {
            {"a", 0x61, 30}, {"Escape", 0xff1b, 1}, {"Shift_L", 0xffe1, 42}, {"space", 0x20, 57},
        };
        for (const Key& key : keys)
            if (name == QLatin1String(key.name))
                return &key;
        return nullptr;
    }

    static bool WaitUntil(const std::function<bool()>& condition, int timeoutMs)
    {
        return test_support::WaitUntil(condition, timeoutMs, 10);
    }

    static void End(QProcess& process)
    {
        if (process.state() == QProcess::NotRunning)
            return;
        process.terminate();
        if (!process.waitForFinished(5000)) {
            process.kill();
            process.waitForFinished(5000);
        }
    }

    // What every compositor gets: its own home and runtime folder, no X
    // display, no inherited Qt platform, in-memory GSettings.
    QProcessEnvironment CompositorEnvironment() const
    {
        QProcessEnvironment environment;
        environment.insert("PATH", qEnvironmentVariable("PATH"));
        environment.insert("HOME", home_.path());
        environment.insert("XDG_RUNTIME_DIR", runtime_);
        environment.insert("XDG_CONFIG_HOME", home_.filePath("config"));
        environment.insert("XDG_CACHE_HOME", home_.filePath("cache"));
        environment.insert("XDG_DATA_HOME", home_.filePath("data"));
        environment.insert("GSETTINGS_BACKEND", "memory");
        if (!busAddress_.isEmpty())
            environment.insert("DBUS_SESSION_BUS_ADDRESS", busAddress_);
        else
            environment.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + home_.filePath("no-bus"));
        return environment;
    }

    void StartProcess(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment)
    {
        compositor_.setProcessEnvironment(environment);
        compositor_.setProcessChannelMode(QProcess::MergedChannels);
        compositor_.setStandardOutputFile(LogPath());
        compositor_.start(program, arguments);
        compositor_.waitForStarted(5000);
    }

    bool WaitForSocket(const std::function<QString()>& find)
    {
        WaitUntil([&] {
            socket_ = find();
            return !socket_.isEmpty() || compositor_.state() != QProcess::Running;
        }, 15000);
        return !socket_.isEmpty();
    }

    QString FindInRuntime(const QString& pattern, const QString& excludedSuffix = {}) const
    {
        QDirIterator it(runtime_, {pattern}, QDir::System | QDir::Files);
        while (it.hasNext()) {
            const QString path = it.next();
            if (excludedSuffix.isEmpty() || !path.endsWith(excludedSuffix))
                return path;
        }
        return {};
    }

    // A session bus of the compositor's own; its address once it listens.
    bool StartBus()
    {
        const QString socket = home_.filePath("bus");
        bus_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        bus_.start("dbus-daemon", {"--session", "--nofork", "--nopidfile", "--address=unix:path=" + socket});
        if (!bus_.waitForStarted(5000) || !WaitUntil([&] { return QFileInfo::exists(socket); }, 10000))
            return false;
        busAddress_ = "unix:path=" + socket;
        return true;
    }

    void StartSway(int outputs, QSize output)
    {
        QFile config(home_.filePath("sway.config"));
        if (!config.open(QIODevice::WriteOnly))
            return;
        for (int i = 0; i < 3; ++i)
            config.write(QStringLiteral("output HEADLESS-%1 resolution %2x%3 position %4 0\n")
                             .arg(i + 1).arg(output.width()).arg(output.height()).arg(i * output.width()).toUtf8());
        config.write("xwayland disable\ndefault_border none\n");
        config.close();
        QProcessEnvironment environment = CompositorEnvironment();
        environment.insert("WLR_BACKENDS", "headless");
        environment.insert("WLR_RENDERER", "pixman");
        environment.insert("WLR_HEADLESS_OUTPUTS", QString::number(outputs));
        environment.insert("WLR_LIBINPUT_NO_DEVICES", "1");
        const QStringList sway{"sway", "-c", config.fileName()};
        if (::geteuid() == 0) {
            constexpr uid_t kNobody = 65534;
            // The compositor's files belong to its user; root reaches them anyway.
            if (::chown(QFile::encodeName(home_.path()).constData(), kNobody, kNobody) != 0
                || ::chown(QFile::encodeName(runtime_).constData(), kNobody, kNobody) != 0)
                return;
            StartProcess("setpriv", QStringList{"--reuid=65534", "--regid=65534", "--clear-groups"} + sway, environment);
        } else {
            StartProcess(sway.front(), sway.mid(1), environment);
        }
        WaitUntil([&] {
            socket_ = FindInRuntime("wayland-*", QStringLiteral(".lock"));
            swaySocket_ = FindInRuntime("sway-ipc.*.sock");
            return (!socket_.isEmpty() && !swaySocket_.isEmpty()) || compositor_.state() != QProcess::Running;
        }, 15000);
        ready = !socket_.isEmpty() && !swaySocket_.isEmpty();
    }

    void StartMutter(int outputs, QSize output)
    {
        if (!StartBus())
            return;
        QStringList arguments{"--headless", "--wayland", "--no-x11", "--wayland-display", "wayland-test"};
        for (int i = 0; i < outputs; ++i)
            arguments << "--virtual-monitor" << QStringLiteral("%1x%2").arg(output.width()).arg(output.height());
        StartProcess("mutter", arguments, CompositorEnvironment());
        const QString socket = runtime_ + "/wayland-test";
        if (!WaitForSocket([&] { return QFileInfo::exists(socket) ? socket : QString(); }))
            return;
        // Input comes through a remote-desktop session; the seat has no
        // keyboard until that session's first key.
        busConnectionName_ = "mutter-" + QString::number(reinterpret_cast<quintptr>(this));
        remoteDesktop_ = new QDBusConnection(QDBusConnection::connectToBus(busAddress_, busConnectionName_));
        QDBusObjectPath session;
        WaitUntil([&] {
            const QDBusReply<QDBusObjectPath> reply = remoteDesktop_->call(QDBusMessage::createMethodCall(
                "org.gnome.Mutter.RemoteDesktop", "/org/gnome/Mutter/RemoteDesktop", "org.gnome.Mutter.RemoteDesktop",
                "CreateSession"));
            session = reply.isValid() ? reply.value() : QDBusObjectPath();
            return reply.isValid() || compositor_.state() != QProcess::Running;
        }, 15000);
        session_ = session.path();
        ready = !session_.isEmpty() && RemoteDesktop("Start", {}) && PressKey("Shift_L");
    }

    bool RemoteDesktop(const QString& method, const QVariantList& arguments)
    {
        if (remoteDesktop_ == nullptr || session_.isEmpty())
            return false;
        QDBusMessage call = QDBusMessage::createMethodCall("org.gnome.Mutter.RemoteDesktop", session_,
                                                           "org.gnome.Mutter.RemoteDesktop.Session", method);
        call.setArguments(arguments);
        return remoteDesktop_->call(call).type() == QDBusMessage::ReplyMessage;
    }

    // One fake-input client for the compositor's life (wayland_test_client
    // kwin-input), so that the seat's devices stay put.
    bool KWinInput(const QString& command)
    {
        if (kwinInput_.state() == QProcess::NotRunning) {
            kwinInput_.setProcessEnvironment(ClientEnvironment(home_.path()));
            kwinInput_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            kwinInput_.start(TestClient(), {"kwin-input"});
            if (!kwinInput_.waitForStarted(5000))
                return false;
        }
        kwinInput_.write(command.toUtf8() + '\n');
        while (!kwinInput_.canReadLine())
            if (!kwinInput_.waitForReadyRead(10000))
                return false;
        return kwinInput_.readLine().trimmed() == "done";
    }

    void StartKWin(int outputs, QSize output)
    {
        if (!StartBus())
            return;
        const QString copy = home_.filePath("bin/kwin_wayland");
        QDir().mkpath(home_.filePath("bin"));
        if (!QFile::copy(QStandardPaths::findExecutable("kwin_wayland"), copy))
            return;
        QProcessEnvironment environment = CompositorEnvironment();
        environment.insert("KWIN_WAYLAND_NO_PERMISSION_CHECKS", "1");
        environment.insert("KWIN_COMPOSE", "Q");  // QPainter: no GL emulation to pay for
        QStringList arguments{"--virtual", "--width", QString::number(output.width()), "--height",
                              QString::number(output.height()), "--output-count", QString::number(outputs), "--socket",
                              "wayland-test", "--no-global-shortcuts", "--no-kactivities"};
        if (lockScreen_)
            environment.insert("DBUS_SYSTEM_BUS_ADDRESS", busAddress_);
        else
            arguments << "--no-lockscreen";
        StartProcess(copy, arguments, environment);
        const QString socket = runtime_ + "/wayland-test";
        ready = WaitForSocket([&] { return QFileInfo::exists(socket) ? socket : QString(); });
    }

    Kind kind_;
    bool lockScreen_ = false;
    QTemporaryDir home_{QDir::tempPath() + "/imagesaver-compositor-XXXXXX"};
    QString runtime_;
    QProcess compositor_;
    QProcess bus_;
    QProcess kwinInput_;
    QString socket_;
    QString swaySocket_;
    QString busAddress_;
    QString busConnectionName_;
    QDBusConnection* remoteDesktop_ = nullptr;
    QString session_;
};
