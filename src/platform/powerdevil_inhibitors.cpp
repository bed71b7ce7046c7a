/*
 * Answers the inhibitor question from PowerDevil's PolicyAgent. Construction and each
 * InhibitionsChanged signal run Refresh. Refresh first asks HasInhibition for the screen settings
 * policy, and only when that policy is held does it ask ListInhibitions for the holders' names.
 * Both calls are asynchronous and checked against Generation, so only the newest refresh answers.
 * An empty answer means nothing inhibits.
 */
#include "platform/powerdevil_inhibitors.h"

#include <QDBusConnectionInterface>

#include "platform/dbus_call.h"

namespace imagesaver::platform {

namespace {

const QString kService = QStringLiteral("org.kde.Solid.PowerManagement.PolicyAgent");
const QString kPath = QStringLiteral("/org/kde/Solid/PowerManagement/PolicyAgent");
const QString kInterface = QStringLiteral("org.kde.Solid.PowerManagement.PolicyAgent");
// The policy that screen savers and screen lockers obey.
constexpr uint kChangeScreenSettings = 4;

// The applications of ListInhibitions' answer, a list of (application, reason).
QStringList Applications(const QDBusMessage& reply)
{
    QStringList names;
    // Takes the application from each (application, reason) pair. Duplicates are removed, so an
    // application holding several inhibitions is named once.
    ForEachReplyStructure<QString, QString>(reply, [&names](const QString& application, const QString&) { names << application; });
    names.removeDuplicates();
    return names;
}

}  // namespace

PowerDevilInhibitors::PowerDevilInhibitors(const QDBusConnection& bus, QObject* parent)
    : InhibitorSource(parent), Bus(bus)
{
    Bus.connect(kService, kPath, kInterface, QStringLiteral("InhibitionsChanged"), this, SLOT(Refresh()));
    Refresh();
}

bool PowerDevilInhibitors::Offered(const QDBusConnection& bus)
{
    return bus.isConnected() && bus.interface()->isServiceRegistered(kService).value();
}

void PowerDevilInhibitors::Refresh()
{
    // Generation is raised before asking, so the replies of an earlier refresh still in flight are
    // dropped.
    const quint64 generation = ++Generation;
    StartAsking();
    QDBusMessage has = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("HasInhibition"));
    has.setArguments({kChangeScreenSettings});
    CallAsync(Bus, has, this, [this, generation](const QDBusMessage& reply) {
        if (generation != Generation)
            return;
        // An error reply, or a false answer, counts as no inhibition.
        if (reply.type() != QDBusMessage::ReplyMessage || !reply.arguments().value(0).toBool()) {
            Answer(QString());
            return;
        }
        // Who holds it is for the log; older PowerDevils cannot say.
        const QDBusMessage list = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("ListInhibitions"));
        CallAsync(Bus, list, this, [this, generation](const QDBusMessage& listed) {
            if (generation != Generation)
                return;
            const QStringList names = Applications(listed);
            // A failed or empty list still reports the screen as inhibited, only with a generic
            // holder name.
            Answer(names.isEmpty() ? QStringLiteral("an application") : names.join(QStringLiteral(", ")));
        });
    });
}

}  // namespace imagesaver::platform
