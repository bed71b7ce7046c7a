#pragma once
// The desktop's own lock screen: whether it is up (the watcher then ends the
// show, so the user unlocks onto their desktop), and asking it to lock.
// Heard from GNOME's org.gnome.ScreenSaver, the freedesktop
// org.freedesktop.ScreenSaver (KDE, others) and logind's session (LockedHint,
// Lock/Unlock).

#include <QDBusConnection>
#include <QObject>
#include <QStringList>

namespace imagesaver::platform {

class SessionLock : public QObject {
    Q_OBJECT
public:
    // `servedByUs`: the watcher serves org.freedesktop.ScreenSaver itself, so
    // that name is no lock screen to hear or to ask.
    SessionLock(const QDBusConnection& bus, const QDBusConnection& systemBus, bool servedByUs, QObject* parent = nullptr);

    bool Active() const { return GnomeActive || FreedesktopActive || LogindLocked; }
    // The lock screens this session offers, for the start-up line.
    QStringList Sources() const;

    // Asks the first locker the session offers: org.gnome.ScreenSaver.Lock,
    // org.freedesktop.ScreenSaver.Lock, else `loginctl lock-session`.
    void RequestLock();

signals:
    void ActiveChanged(bool active);

private slots:
    void GnomeChanged(bool active);
    void FreedesktopChanged(bool active);
    void LogindLock();
    void LogindUnlock();
    void LogindPropertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated);

private:
    void Update(bool* part, bool value);
    void WatchLogindSession(const QString& path);

    QDBusConnection Bus;
    QDBusConnection SystemBus;
    bool ServedByUs;
    bool GnomeActive = false;
    bool FreedesktopActive = false;
    bool LogindLocked = false;
    QString LogindSession;  // this session's object path, once known
};

}  // namespace imagesaver::platform
