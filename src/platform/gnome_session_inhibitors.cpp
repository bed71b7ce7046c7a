/*
 * Watches gnome-session for idle inhibitors and holds one of its own. GnomeSessionInhibitors asks
 * again on each InhibitorAdded or InhibitorRemoved signal. It reads InhibitedActions first, and
 * only when the idle bit is set does it list the inhibitors, read each one's flags and then its
 * application id, and answer with the ids joined by commas. GnomeSessionIdleHold calls Inhibit and
 * keeps the cookie so that Release() can call Uninhibit.
 */
#include "platform/gnome_session_inhibitors.h"

#include <QDBusConnectionInterface>
#include <QDBusObjectPath>

#include <memory>

#include "platform/dbus_call.h"
#include "platform/debug_log.h"

namespace imagesaver::platform {

namespace {

const QString kService = QStringLiteral("org.gnome.SessionManager");
const QString kPath = QStringLiteral("/org/gnome/SessionManager");
const QString kInterface = QStringLiteral("org.gnome.SessionManager");
const QString kInhibitorInterface = QStringLiteral("org.gnome.SessionManager.Inhibitor");
// The idle bit of gnome-session's inhibit flags, tested against both InhibitedActions and each
// inhibitor's GetFlags.
constexpr uint kInhibitIdle = 8;

}  // namespace

GnomeSessionInhibitors::GnomeSessionInhibitors(const QDBusConnection& bus, QObject* parent)
    : InhibitorSource(parent), Bus(bus)
{
    Bus.connect(kService, kPath, kInterface, QStringLiteral("InhibitorAdded"), this, SLOT(Refresh()));
    Bus.connect(kService, kPath, kInterface, QStringLiteral("InhibitorRemoved"), this, SLOT(Refresh()));
    Refresh();
}

bool GnomeSessionInhibitors::Offered(const QDBusConnection& bus)
{
    return bus.isConnected() && bus.interface()->isServiceRegistered(kService).value();
}

void GnomeSessionInhibitors::Refresh()
{
    // The counter is bumped before any call goes out, so callbacks from every earlier Refresh()
    // see a different number and drop their results.
    const quint64 generation = ++Generation;
    StartAsking();
    GetPropertyAsync(Bus, kService, kPath, kInterface, QStringLiteral("InhibitedActions"), this,
                     [this, generation](const QVariant& value, bool ok) {
                         if (generation != Generation)
                             return;
                         // A failed read, or no idle bit, answers with empty text at once and
                         // skips listing the inhibitors.
                         if (!ok || (value.toUInt() & kInhibitIdle) == 0) {
                             Answer(QString());
                             return;
                         }
                         const QDBusMessage list = QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                                                                  QStringLiteral("GetInhibitors"));
                         CallAsync(Bus, list, this, [this, generation](const QDBusMessage& reply) {
                             QStringList paths;
                             for (const QDBusObjectPath& path : qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().value(0)))
                                 paths << path.path();
                             Describe(paths, generation);
                         });
                     });
}

// The application ids of the idle inhibitors, other than our own. Asked
// one by one; the answer goes out when the last has come.
void GnomeSessionInhibitors::Describe(const QStringList& paths, quint64 generation)
{
    if (generation != Generation)
        return;
    // This is shared by every callback of one round and lives until the last callback holding it
    // is gone.
    struct TCollected {
        int Waiting = 0;
        QStringList Holders;
        bool Unnamed = false;  // an idle inhibitor whose name did not come
    };
    auto collected = std::make_shared<TCollected>();
    collected->Waiting = int(paths.size());
    auto finish = [this, collected, generation] {
        // Each reply counts Waiting down, and only the one that reaches 0 answers, and only if no
        // newer Refresh() began. For example, with three paths the third finish() answers.
        if (--collected->Waiting > 0 || generation != Generation)
            return;
        collected->Holders.removeDuplicates();
        // Idle inhibitors that gave no name still make the answer non-empty.
        if (collected->Holders.isEmpty() && collected->Unnamed)
            collected->Holders << QStringLiteral("an application");
        Answer(collected->Holders.join(QStringLiteral(", ")));
    };
    if (paths.isEmpty()) {
        // With no paths, Waiting is set to 1, so the single finish() call counts it to 0 and
        // answers with empty text.
        collected->Waiting = 1;
        finish();
        return;
    }
    for (const QString& path : paths) {
        const QDBusMessage flags = QDBusMessage::createMethodCall(kService, path, kInhibitorInterface, QStringLiteral("GetFlags"));
        CallAsync(Bus, flags, this, [this, path, collected, finish](const QDBusMessage& reply) {
            // A failed call, or an inhibitor without the idle bit, counts as done without adding a
            // name.
            if (reply.type() != QDBusMessage::ReplyMessage || (reply.arguments().value(0).toUInt() & kInhibitIdle) == 0) {
                finish();
                return;
            }
            const QDBusMessage app = QDBusMessage::createMethodCall(kService, path, kInhibitorInterface, QStringLiteral("GetAppId"));
            CallAsync(Bus, app, this, [collected, finish](const QDBusMessage& named) {
                const QString id = named.arguments().value(0).toString();
                if (named.type() != QDBusMessage::ReplyMessage || id.isEmpty())
                    collected->Unnamed = true;
                else if (id != kGnomeSessionOwnAppId)
                    collected->Holders << id;
                finish();
            });
        });
    }
}

GnomeSessionIdleHold::GnomeSessionIdleHold(const QDBusConnection& bus, QObject* parent) : QObject(parent), Bus(bus) {}

GnomeSessionIdleHold::~GnomeSessionIdleHold()
{
    Release();
}

void GnomeSessionIdleHold::Hold(const QString& reason)
{
    // Wanted, not Cookie, is the guard, so a second Hold() while the first Inhibit call is still
    // pending sends nothing.
    if (Wanted)
        return;
    Wanted = true;
    QDBusMessage inhibit = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Inhibit"));
    // The arguments are the app id, a window id of 0, the reason and the idle flag.
    inhibit.setArguments({kGnomeSessionOwnAppId, 0u, reason, kInhibitIdle});
    CallAsync(Bus, inhibit, this, [this](const QDBusMessage& reply) {
        if (reply.type() != QDBusMessage::ReplyMessage) {
            DebugLog("idle", QStringLiteral("gnome-session refused our idle inhibitor: %1").arg(reply.errorMessage()));
            return;
        }
        const uint cookie = reply.arguments().value(0).toUInt();
        if (!Wanted || Cookie != 0) {
            // Released while the call was under way, or held twice over.
            QDBusMessage uninhibit = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Uninhibit"));
            uninhibit.setArguments({cookie});
            Bus.call(uninhibit, QDBus::NoBlock);
            return;
        }
        Cookie = cookie;
    });
}

void GnomeSessionIdleHold::Release()
{
    // Wanted is cleared before the cookie check, so an Inhibit reply still on its way sees false
    // and uninhibits its own cookie.
    Wanted = false;
    if (Cookie == 0)
        return;
    QDBusMessage uninhibit = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Uninhibit"));
    uninhibit.setArguments({Cookie});
    // NoBlock sends the call without waiting, which matters because the destructor also comes
    // through here.
    Bus.call(uninhibit, QDBus::NoBlock);
    Cookie = 0;
}

}  // namespace imagesaver::platform
