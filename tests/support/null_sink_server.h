#pragma once
// A private PulseAudio server with a null sink: a real, paced output path for
// sound, in a folder of the test's own. `ready` is false when PulseAudio is
// not installed or did not start; tests then skip.
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTest>

#include <optional>

class NullSinkServer {
public:
    explicit NullSinkServer(const QString& folder) : socket(folder + "/native")
    {
        const QString pulse = QStandardPaths::findExecutable("pulseaudio");
        if (pulse.isEmpty())
            return;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"XDG_RUNTIME_DIR", "PULSE_RUNTIME_PATH", "PULSE_STATE_PATH", "HOME"})
            env.insert(name, folder);
        server.setProcessEnvironment(env);
        server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        server.start(pulse, {"--daemonize=no", "-n", "--exit-idle-time=-1", "--use-pid-file=no",
                             "--realtime=no", "--high-priority=no", "--log-target=stderr", "--log-level=0",
                             "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket,
                             "--load=module-null-sink sink_name=nullsink", "--load=module-always-sink"});
        if (!server.waitForStarted(10000))
            return;
        ready = QTest::qWaitFor([&] { return Run({"info"}).has_value(); }, 15000);
    }
    ~NullSinkServer()
    {
        if (server.state() != QProcess::NotRunning) {
            server.terminate();
            if (!server.waitForFinished(10000)) {
                server.kill();
                server.waitForFinished(10000);
            }
        }
    }
    std::optional<QString> Run(const QStringList& arguments)
    {
        QProcess pactl;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PULSE_SERVER", "unix:" + socket);
        pactl.setProcessEnvironment(env);
        pactl.start("pactl", arguments);
        if (!pactl.waitForFinished(10000) || pactl.exitCode() != 0)
            return std::nullopt;
        return QString::fromLocal8Bit(pactl.readAllStandardOutput());
    }
    QString socket;
    QProcess server;
    bool ready = false;
};
