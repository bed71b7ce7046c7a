#pragma once
// A session bus of the test's own (dbus-daemon --session) and stand-ins for
// desktop services on it (python3-dbusmock with the templates in
// tests/support/dbusmock), so that no test ever meets the machine's bus.
// `ready` is true once the bus answers; `Connection()` is a connection of
// the test to it. Tests skip when dbus-daemon or python3-dbusmock is missing
// (Installed()). Everything started ends with the object. A bus started by
// someone else (a compositor's own) takes stand-ins the same way.
#include <QByteArray>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QThread>

#include <cstdio>
#include <memory>
#include <vector>

#ifndef IMAGESAVER_TEST_SUPPORT
#define IMAGESAVER_TEST_SUPPORT ""
#endif

class PrivateSessionBus {
public:
    // The stand-ins run on the system's own Python: python3-dbusmock is a
    // Debian package, not a module of whatever python3 comes first in PATH.
    static QString Python() { return QStringLiteral("/usr/bin/python3"); }

    static bool Installed()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
            return false;
        return QProcess::execute(Python(), {QStringLiteral("-c"), QStringLiteral("import dbusmock")}) == 0;
    }

    PrivateSessionBus()
    {
        daemon_.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (!daemon_.waitForStarted(10000))
            return;
        QElapsedTimer waited;
        waited.start();
        while (!daemon_.canReadLine() && waited.elapsed() < 20000)
            daemon_.waitForReadyRead(200);
        address = QString::fromUtf8(daemon_.readLine()).trimmed();
        if (address.isEmpty())
            return;
        name_ = QStringLiteral("test-bus-%1").arg(reinterpret_cast<quintptr>(this));
        ready = Connection().isConnected();
    }
    // Stand-ins on a bus that is already there, at `existingAddress`.
    explicit PrivateSessionBus(const QString& existingAddress) : address(existingAddress)
    {
        name_ = QStringLiteral("test-bus-%1").arg(reinterpret_cast<quintptr>(this));
        ready = Connection().isConnected();
    }
    ~PrivateSessionBus()
    {
        mocks_.clear();
        if (!name_.isEmpty())
            QDBusConnection::disconnectFromBus(name_);
        if (daemon_.state() == QProcess::NotRunning)
            return;
        daemon_.terminate();
        if (!daemon_.waitForFinished(5000))
            daemon_.kill();
        daemon_.waitForFinished(5000);
    }
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    QDBusConnection Connection() const { return QDBusConnection::connectToBus(address, name_); }

    // The environment of a program that should use this bus and no other.
    QProcessEnvironment Environment(QProcessEnvironment base = QProcessEnvironment::systemEnvironment()) const
    {
        base.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
        return base;
    }

    // Starts the stand-in of template `name` (a file in
    // tests/support/dbusmock, without ".py") and waits until `busName` is on
    // the bus and the stand-in answers. `parameters` is a Python dict literal
    // for the template. False, with a line on stderr, when the stand-in ends
    // instead: python3-dbusmock takes the bus name before it reads its
    // parameters and loads the template, so a stand-in that fails there
    // shows its name for a moment and is gone.
    bool StartMock(const QString& name, const QString& busName, const QString& parameters = QString())
    {
        std::unique_ptr<QProcess, TProcessEnd> mock(new QProcess);
        mock->setProcessEnvironment(Environment());
        mock->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        mock->setStandardOutputFile(QProcess::nullDevice());  // its log of every call
        QStringList arguments{QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--session"),
                              QStringLiteral("--template"),
                              QStringLiteral(IMAGESAVER_TEST_SUPPORT "/dbusmock/%1.py").arg(name)};
        if (!parameters.isEmpty())
            arguments << QStringLiteral("--parameters") << parameters;
        mock->start(Python(), arguments);
        if (!mock->waitForStarted(10000))
            return false;
        QProcess& process = *mock;
        mocks_.push_back(std::move(mock));
        const auto ended = [&] {
            std::fprintf(stderr, "the stand-in %s ended (exit code %d) before it served %s\n", qPrintable(name),
                         process.exitCode(), qPrintable(busName));
            return false;
        };
        QElapsedTimer waited;
        waited.start();
        while (!Connection().interface()->isServiceRegistered(busName).value()) {
            // Waiting for its end doubles as the pause between two looks.
            if (process.waitForFinished(20) || process.state() == QProcess::NotRunning)
                return ended();
            if (waited.elapsed() > 30000)
                return false;
        }
        // Answered by its main loop only, which runs once the template is
        // loaded; a stand-in that ended has no name to answer from.
        const QDBusMessage ping = Connection().call(
            QDBusMessage::createMethodCall(busName, QStringLiteral("/"), QStringLiteral("org.freedesktop.DBus.Peer"),
                                           QStringLiteral("Ping")),
            QDBus::Block, 30000);
        if (ping.type() != QDBusMessage::ReplyMessage) {
            process.waitForFinished(5000);
            return process.state() == QProcess::NotRunning ? ended() : false;
        }
        return true;
    }

    // Ends every stand-in started (as a crashing service would vanish).
    void StopMocks() { mocks_.clear(); }

    bool WaitForName(const QString& busName, bool present, int timeoutMs = 30000) const
    {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < timeoutMs) {
            if (Connection().interface()->isServiceRegistered(busName).value() == present)
                return true;
            QThread::msleep(20);
        }
        return false;
    }

    // Calls `method` of a stand-in's mock control interface and answers its
    // reply (an error reply when it failed).
    QDBusMessage CallMock(const QString& busName, const QString& path, const QString& method,
                          const QVariantList& arguments = {}) const
    {
        QDBusMessage call = QDBusMessage::createMethodCall(busName, path, QStringLiteral("org.freedesktop.DBus.Mock"), method);
        call.setArguments(arguments);
        return Connection().call(call, QDBus::Block, 30000);
    }

    bool ready = false;
    QString address;

private:
    struct TProcessEnd {
        void operator()(QProcess* process) const
        {
            process->terminate();
            if (!process->waitForFinished(5000))
                process->kill();
            process->waitForFinished(5000);
            delete process;
        }
    };
    QProcess daemon_;
    QString name_;
    std::vector<std::unique_ptr<QProcess, TProcessEnd>> mocks_;
};
