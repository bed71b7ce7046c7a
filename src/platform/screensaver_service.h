#pragma once
// The session's screen-saver service (org.freedesktop.ScreenSaver), served
// by the watcher where nobody else serves it (X11 window managers, wlroots
// compositors), so that browsers and video players that ask it to keep the
// screen on are heard: Inhibit/UnInhibit, GetActive, SimulateUserActivity.
// An inhibitor ends with UnInhibit or when its program leaves the bus.

#include <QDBusConnection>
#include <QDBusContext>
#include <QMap>

#include <memory>

#include "platform/inhibitor_source.h"

class QDBusServiceWatcher;

namespace imagesaver::platform {

class ScreenSaverService : public InhibitorSource, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    // Serves the name on `bus` unless someone already does (null then).
    static std::unique_ptr<ScreenSaverService> ServeIfUnowned(const QDBusConnection& bus);
    ~ScreenSaverService() override;

    QString Name() const override { return QStringLiteral("org.freedesktop.ScreenSaver"); }
    // Whether the show runs, as GetActive answers and ActiveChanged tells.
    void SetActive(bool active);

public slots:
    Q_SCRIPTABLE uint Inhibit(const QString& application, const QString& reason);
    Q_SCRIPTABLE void UnInhibit(uint cookie);
    Q_SCRIPTABLE bool GetActive() const { return Active; }
    Q_SCRIPTABLE void SimulateUserActivity();

signals:
    Q_SCRIPTABLE void ActiveChanged(bool active);
    // A program asked for the session to count as in use.
    void UserActivitySimulated();

private:
    explicit ScreenSaverService(const QDBusConnection& bus);
    void ClientGone(const QString& client);
    void Report();

    struct TInhibitor {
        QString Client;  // the unique bus name of the program that asked
        QString Application;
        QString Reason;
    };
    QDBusConnection Bus;
    QDBusServiceWatcher* Clients;
    QMap<uint, TInhibitor> Inhibitors;
    uint NextCookie = 1;
    bool Active = false;
};

}  // namespace imagesaver::platform
