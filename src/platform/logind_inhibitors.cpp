/*
 * Reports which programs hold a logind "block" lock on idle, asking the system bus asynchronously.
 * The constructor subscribes to logind's property changes and refreshes at once; each refresh
 * reads BlockInhibited first and lists the inhibitors only when it names idle. A generation
 * counter shared by all pending calls lets only the latest refresh answer, so a late reply from an
 * older one is dropped.
 */
#include "platform/logind_inhibitors.h"

#include <QDBusConnectionInterface>

#include "platform/dbus_call.h"

namespace imagesaver::platform {

namespace {

const QString kService = QStringLiteral("org.freedesktop.login1");
const QString kPath = QStringLiteral("/org/freedesktop/login1");
const QString kInterface = QStringLiteral("org.freedesktop.login1.Manager");

bool HoldsIdle(const QString& what)
{
    // `what` is a colon-separated list such as "sleep:idle", so "idle" must be a whole element,
    // not a substring.
    return what.split(QLatin1Char(':')).contains(QStringLiteral("idle"));
}

// The programs of ListInhibitors' answer (what, who, why, mode, uid, pid)
// that block idle.
QStringList IdleBlockers(const QDBusMessage& reply)
{
    QStringList names;
    ForEachReplyStructure<QString, QString, QString, QString, uint, uint>(
        reply, [&names](const QString& what, const QString& who, const QString& why, const QString& mode, uint, uint) {
            // A "delay" lock does not count; who "mpv" with why "Playing video" gives "mpv
            // (Playing video)".
            if (HoldsIdle(what) && mode == QLatin1String("block"))
                names << (why.isEmpty() ? who : QStringLiteral("%1 (%2)").arg(who, why));
        });
    return names;
}

}  // namespace

LogindInhibitors::LogindInhibitors(const QDBusConnection& systemBus, QObject* parent)
    : InhibitorSource(parent), Bus(systemBus)
{
    // logind announces a change of BlockInhibited when a lock is taken or
    // let go.
    Bus.connect(kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"),
                this, SLOT(PropertiesChanged(QString, QVariantMap, QStringList)));
    Refresh();
}

bool LogindInhibitors::Offered(const QDBusConnection& systemBus)
{
    return systemBus.isConnected() && systemBus.interface()->isServiceRegistered(kService).value();
}

void LogindInhibitors::PropertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated)
{
    if (interface == kInterface
        && (changed.contains(QStringLiteral("BlockInhibited")) || invalidated.contains(QStringLiteral("BlockInhibited"))))
        Refresh();
}

void LogindInhibitors::Refresh()
{
    const quint64 generation = ++Generation;
    StartAsking();
    GetPropertyAsync(Bus, kService, kPath, kInterface, QStringLiteral("BlockInhibited"), this,
                     [this, generation](const QVariant& value, bool ok) {
                         if (generation != Generation)
                             return;
                         // A failed read answers the same as no idle lock: an empty string.
                         if (!ok || !HoldsIdle(value.toString())) {
                             Answer(QString());
                             return;
                         }
                         const QDBusMessage list = QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                                                                  QStringLiteral("ListInhibitors"));
                         CallAsync(Bus, list, this, [this, generation](const QDBusMessage& reply) {
                             if (generation != Generation)
                                 return;
                             const QStringList names = IdleBlockers(reply);
                             // BlockInhibited already said idle is blocked, so an empty list still
                             // answers with a generic holder rather than nothing.
                             Answer(names.isEmpty() ? QStringLiteral("a program") : names.join(QStringLiteral(", ")));
                         });
                     });
}

}  // namespace imagesaver::platform
