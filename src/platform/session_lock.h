#pragma once
// The desktop's own lock screen: whether it is up (the watcher then ends the
// show, so the user unlocks onto their desktop), and asking it to lock.
// Heard from GNOME's org.gnome.ScreenSaver, the freedesktop
// org.freedesktop.ScreenSaver (KDE's screen locker, others) and logind's
// session (LockedHint, Lock/Unlock).
//
// logind's Lock signal asks the session's locker to lock; a locker that
// reports its state sets LockedHint, but many do not (swaylock, run by
// swayidle on that signal; i3lock under xss-lock), and say nothing when the
// user unlocks. A Lock that no LockedHint followed therefore counts as
// locked until the next input, which is the user at the lock screen.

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
    // org.freedesktop.ScreenSaver.Lock, else logind's Lock of this session
    // (what `loginctl lock-session` asks).
    void RequestLock();
    // The user touched the input.
    void InputSeen();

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
    void LockedHintChanged(bool locked);
    void WatchLogindSession(const QString& path);

    QDBusConnection Bus;
    QDBusConnection SystemBus;
    bool ServedByUs;
    bool GnomeActive = false;
    bool FreedesktopActive = false;
    bool LogindLocked = false;
    bool LockedHintSeen = false;  // LockedHint has been true: logind's state is the locker's word
    QString LogindSession;  // this session's object path, once known
};

}  // namespace imagesaver::platform
