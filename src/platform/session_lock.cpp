/*
 * Combines three signs of a lock screen into one flag: GNOME's screen saver, the freedesktop
 * screen saver when this process does not serve it, and logind's session. The constructor
 * subscribes to each source's change signal and also asks each one for its current state
 * asynchronously, so a lock screen already up at start is counted. Each source writes only its own
 * member through Update, and ActiveChanged fires only when the OR of the three flips. RequestLock
 * asks the lockers in the same order and uses the first one found.
 */
#include "platform/session_lock.h"

#include <QDBusConnectionInterface>
#include <QDBusObjectPath>

#include "platform/dbus_call.h"
#include "platform/debug_log.h"

namespace imagesaver::platform {

namespace {

const QString kGnome = QStringLiteral("org.gnome.ScreenSaver");
const QString kGnomePath = QStringLiteral("/org/gnome/ScreenSaver");
const QString kFreedesktop = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kFreedesktopPath = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString kLogind = QStringLiteral("org.freedesktop.login1");
const QString kLogindSession = QStringLiteral("org.freedesktop.login1.Session");

bool Registered(const QDBusConnection& bus, const QString& name)
{
    // A disconnected bus is not queried. A failed query yields a default false, so it counts as
    // not registered.
    return bus.isConnected() && bus.interface()->isServiceRegistered(name).value();
}

}  // namespace

SessionLock::SessionLock(const QDBusConnection& bus, const QDBusConnection& systemBus, bool servedByUs, QObject* parent)
    : QObject(parent), Bus(bus), SystemBus(systemBus), ServedByUs(servedByUs)
{
    // A missing service sends no signal and answers GetActive with an error, which the reply check
    // ignores. Its flag then stays false.
    Bus.connect(kGnome, kGnomePath, kGnome, QStringLiteral("ActiveChanged"), this, SLOT(GnomeChanged(bool)));
    CallAsync(Bus, QDBusMessage::createMethodCall(kGnome, kGnomePath, kGnome, QStringLiteral("GetActive")), this,
              [this](const QDBusMessage& reply) {
                  if (reply.type() == QDBusMessage::ReplyMessage)
                      GnomeChanged(reply.arguments().value(0).toBool());
              });
    // When this process serves the freedesktop name, that service's own ActiveChanged tells
    // whether the show runs. Hearing it here would count the show as a lock screen.
    if (!ServedByUs) {
        Bus.connect(kFreedesktop, kFreedesktopPath, kFreedesktop, QStringLiteral("ActiveChanged"), this,
                    SLOT(FreedesktopChanged(bool)));
        CallAsync(Bus, QDBusMessage::createMethodCall(kFreedesktop, kFreedesktopPath, kFreedesktop, QStringLiteral("GetActive")),
                  this, [this](const QDBusMessage& reply) {
                      if (reply.type() == QDBusMessage::ReplyMessage)
                          FreedesktopChanged(reply.arguments().value(0).toBool());
                  });
    }
    // "auto": the caller's session, or for a user service outside any
    // session the user's graphical one.
    QDBusMessage session = QDBusMessage::createMethodCall(kLogind, QStringLiteral("/org/freedesktop/login1"),
                                                          QStringLiteral("org.freedesktop.login1.Manager"),
                                                          QStringLiteral("GetSession"));
    session.setArguments({QStringLiteral("auto")});
    // logind answers with the session's object path. On an error logind is left unwatched,
    // LogindSession stays empty, and RequestLock cannot fall back to logind.
    CallAsync(SystemBus, session, this, [this](const QDBusMessage& reply) {
        if (reply.type() != QDBusMessage::ReplyMessage) {
            DebugLog("idle", QStringLiteral("logind knows no session of ours: %1").arg(reply.errorMessage()));
            return;
        }
        WatchLogindSession(reply.arguments().value(0).value<QDBusObjectPath>().path());
    });
}

void SessionLock::WatchLogindSession(const QString& path)
{
    // A reply without a usable path leaves logind unwatched, just as an error does.
    if (path.isEmpty())
        return;
    LogindSession = path;
    // Lock and Unlock come from whoever asks logind. LockedHint comes from the locker itself,
    // through PropertiesChanged and the first read below.
    SystemBus.connect(kLogind, path, kLogindSession, QStringLiteral("Lock"), this, SLOT(LogindLock()));
    SystemBus.connect(kLogind, path, kLogindSession, QStringLiteral("Unlock"), this, SLOT(LogindUnlock()));
    SystemBus.connect(kLogind, path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"), this,
                      SLOT(LogindPropertiesChanged(QString, QVariantMap, QStringList)));
    GetPropertyAsync(SystemBus, kLogind, path, kLogindSession, QStringLiteral("LockedHint"), this,
                     [this](const QVariant& value, bool ok) {
                         if (ok)
                             LockedHintChanged(value.toBool());
                     });
}

QStringList SessionLock::Sources() const
{
    QStringList sources;
    if (Registered(Bus, kGnome))
        sources << kGnome;
    if (!ServedByUs && Registered(Bus, kFreedesktop))
        sources << kFreedesktop;
    if (Registered(SystemBus, kLogind))
        sources << QStringLiteral("logind");
    return sources;
}

void SessionLock::Update(bool* part, bool value)
{
    // Example: GnomeActive is true and logind locks. Active stays true, so there is no signal.
    // When GNOME then unlocks, logind still holds Active true, and again there is no signal.
    const bool before = Active();
    *part = value;
    if (Active() != before)
        emit ActiveChanged(Active());
}

void SessionLock::GnomeChanged(bool active) { Update(&GnomeActive, active); }
void SessionLock::FreedesktopChanged(bool active) { Update(&FreedesktopActive, active); }
void SessionLock::LogindLock() { Update(&LogindLocked, true); }
void SessionLock::LogindUnlock() { Update(&LogindLocked, false); }

void SessionLock::LockedHintChanged(bool locked)
{
    // The flag only ever goes from false to true. Once a locker has reported LockedHint, input no
    // longer clears LogindLocked, because the locker will report the unlock itself.
    LockedHintSeen = LockedHintSeen || locked;
    Update(&LogindLocked, locked);
}

void SessionLock::LogindPropertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList&)
{
    // Only the Session interface's LockedHint counts. Other properties and interfaces, and
    // LockedHint listed only as invalidated, are ignored.
    if (interface == kLogindSession && changed.contains(QStringLiteral("LockedHint")))
        LockedHintChanged(changed.value(QStringLiteral("LockedHint")).toBool());
}

void SessionLock::InputSeen()
{
    // LogindLocked is true here but LockedHint was never seen true, which means a Lock signal that
    // no locker confirmed. The first input clears it.
    if (LogindLocked && !LockedHintSeen) {
        DebugLog("idle", QStringLiteral("input after logind's Lock, and its locker reports no state: counted as unlocked"));
        Update(&LogindLocked, false);
    }
}

void SessionLock::RequestLock()
{
    // Always a fixed argument list: nothing goes through a shell.
    if (Registered(Bus, kGnome)) {
        DebugLog("idle", QStringLiteral("asking org.gnome.ScreenSaver to lock"));
        // NoBlock sends the call without waiting for an answer, so a failure here goes unnoticed.
        Bus.call(QDBusMessage::createMethodCall(kGnome, kGnomePath, kGnome, QStringLiteral("Lock")), QDBus::NoBlock);
    } else if (!ServedByUs && Registered(Bus, kFreedesktop)) {
        DebugLog("idle", QStringLiteral("asking org.freedesktop.ScreenSaver to lock"));
        Bus.call(QDBusMessage::createMethodCall(kFreedesktop, kFreedesktopPath, kFreedesktop, QStringLiteral("Lock")),
                 QDBus::NoBlock);
    } else if (!LogindSession.isEmpty()) {
        // Asked over the bus, as loginctl would: no program to find.
        DebugLog("idle", QStringLiteral("asking logind to lock %1").arg(LogindSession));
        // This logind call is the only request whose failure is logged. Its callback needs no
        // this, so it holds nothing of the object.
        CallAsync(SystemBus, QDBusMessage::createMethodCall(kLogind, LogindSession, kLogindSession, QStringLiteral("Lock")),
                  this, [](const QDBusMessage& reply) {
                      if (reply.type() != QDBusMessage::ReplyMessage)
                          DebugLog("idle", QStringLiteral("logind did not lock: %1").arg(reply.errorMessage()));
                  });
    } else {
        // When no locker is registered and logind's session path is not yet known, the request is
        // only logged.
        DebugLog("idle", QStringLiteral("no locker in this session: the screen stays unlocked"));
    }
}

}  // namespace imagesaver::platform
