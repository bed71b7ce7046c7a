#pragma once
// GNOME's session manager (org.gnome.SessionManager): the programs that
// asked it to keep the session from going idle (inhibitor flag 8), also
// those that asked through org.freedesktop.ScreenSaver, which gnome-shell
// hands on to it. And the watcher's own idle inhibitor, held while the show
// runs so that GNOME's fade to black does not cover the show.

#include <QDBusConnection>

#include "platform/inhibitor_source.h"

namespace imagesaver::platform {

// The application id under which the watcher holds its own inhibitor; the
// inhibitor list does not count it.
inline const QString kGnomeSessionOwnAppId = QStringLiteral("imagesaver");

class GnomeSessionInhibitors : public InhibitorSource {
    Q_OBJECT
public:
    explicit GnomeSessionInhibitors(const QDBusConnection& bus, QObject* parent = nullptr);
    static bool Offered(const QDBusConnection& bus);
    QString Name() const override { return QStringLiteral("gnome-session"); }

private slots:
    void Refresh();

private:
    void Describe(const QStringList& paths, quint64 generation);

    QDBusConnection Bus;
    quint64 Generation = 0;  // a newer Refresh() makes older answers stale
};

// Holds the session awake on GNOME while the show runs: an idle inhibitor
// in gnome-session, which ends with Release(), with this object, or with
// the watcher's connection to the bus.
class GnomeSessionIdleHold : public QObject {
    Q_OBJECT
public:
    explicit GnomeSessionIdleHold(const QDBusConnection& bus, QObject* parent = nullptr);
    ~GnomeSessionIdleHold() override;
    void Hold(const QString& reason);
    void Release();

private:
    QDBusConnection Bus;
    bool Wanted = false;
    uint Cookie = 0;
};

}  // namespace imagesaver::platform
