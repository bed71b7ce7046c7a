#pragma once
// An X server of the test's own (Xvfb) on the first free display number
// from `firstNumber` up, for tests that change the server (RandR monitors)
// or kill it under the program. `ready` is true once a client can connect to
// `name` (":N"); the server ends with the object. Tests skip when Xvfb is
// not installed (Installed()).
#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

class PrivateXServer {
public:
    static bool Installed() { return !QStandardPaths::findExecutable("Xvfb").isEmpty(); }

    // `screen` is Xvfb's screen 0 as WIDTHxHEIGHTxDEPTH; `options` go to
    // Xvfb besides it ("-noreset").
    PrivateXServer(const QString& screen, const QStringList& options, int firstNumber)
    {
        for (int number = firstNumber; number < firstNumber + 100 && !ready; ++number) {
            if (InUse(number))
                continue;
            name = QStringLiteral(":%1").arg(number);
            server_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            server_.start("Xvfb", QStringList{name, "-screen", "0", screen} + options + QStringList{"-nolisten", "tcp"});
            if (!server_.waitForStarted(5000))
                continue;
            ready = Reachable(number);
            if (!ready)
                Kill();
        }
    }
    ~PrivateXServer()
    {
        if (server_.state() != QProcess::NotRunning) {
            server_.terminate();
            if (!server_.waitForFinished(5000))
                Kill();
        }
    }
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    // The server dies at once, as a crashed or killed one does.
    void Kill()
    {
        server_.kill();
        server_.waitForFinished(5000);
    }

    bool ready = false;
    QString name;

private:
    // Whether the server accepts a connection on its socket within 10 s
    // (false at once when it ends, as it does when another took the display
    // number meanwhile).
    bool Reachable(int number)
    {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 10000) {
            if (Accepts(QStringLiteral("/tmp/.X11-unix/X%1").arg(number)))
                return true;
            if (server_.waitForFinished(50))
                return false;
        }
        return false;
    }

    // A display number another live server holds. A lock file or socket left
    // by a server that was killed (as these tests kill theirs) does not count:
    // Xvfb clears a lock whose process is gone and takes the number.
    static bool InUse(int number)
    {
        if (Accepts(QStringLiteral("/tmp/.X11-unix/X%1").arg(number)))
            return true;
        QFile lock(QStringLiteral("/tmp/.X%1-lock").arg(number));
        if (!lock.open(QIODevice::ReadOnly))
            return false;
        bool isNumber = false;
        const pid_t pid = pid_t(lock.readAll().trimmed().toLong(&isNumber));
        return isNumber && pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
    }

    static bool Accepts(const QString& socketPath)
    {
        const QByteArray path = socketPath.toLocal8Bit();
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.constData(), std::min<std::size_t>(path.size(), sizeof address.sun_path - 1));
        const int client = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (client < 0)
            return false;
        const bool connected = ::connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        ::close(client);
        return connected;
    }

    QProcess server_;
};
