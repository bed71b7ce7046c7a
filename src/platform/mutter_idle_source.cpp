/*
 * Drives Mutter's idle monitor over asynchronous D-Bus calls. Watch adds a repeating idle watch,
 * and each idle firing adds a one-shot user-active watch. The WatchFired signal is routed to Idle
 * or Active by comparing its id with the two stored ids. Every add goes through AddWatch, whose
 * reply is checked against Generation: a watch added before a later Stop or Watch is removed at
 * Mutter instead of being stored. PendingAdds and EarlyFirings catch firings that arrive before
 * the reply naming their watch.
 */
#include "platform/mutter_idle_source.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>

#include "platform/debug_log.h"

#include <algorithm>

namespace imagesaver::platform {

namespace {

const QString kService = QStringLiteral("org.gnome.Mutter.IdleMonitor");
const QString kPath = QStringLiteral("/org/gnome/Mutter/IdleMonitor/Core");
const QString kInterface = QStringLiteral("org.gnome.Mutter.IdleMonitor");

}  // namespace

MutterIdleSource::MutterIdleSource(const QDBusConnection& bus, QObject* parent)
    : IdleSource(parent), Bus(bus),
      Gone(new QDBusServiceWatcher(kService, bus, QDBusServiceWatcher::WatchForUnregistration, this))
{
    // Subscribed once for the object's whole life. Watching gates the slot, so firings outside a
    // Watch are ignored.
    Bus.connect(kService, kPath, kInterface, QStringLiteral("WatchFired"), this, SLOT(OnWatchFired(uint)));
    connect(Gone, &QDBusServiceWatcher::serviceUnregistered, this, &MutterIdleSource::OnMonitorGone);
}

MutterIdleSource::~MutterIdleSource()
{
    Stop();
}

bool MutterIdleSource::Offered(const QDBusConnection& bus)
{
    return bus.isConnected() && bus.interface() && bus.interface()->isServiceRegistered(kService).value();
}

void MutterIdleSource::Watch(std::chrono::milliseconds timeout)
{
    Stop();
    Watching = true;
    // Mutter takes the interval in milliseconds. A zero or negative timeout is raised to 1 ms, for
    // example 0 becomes 1.
    AddWatch(QStringLiteral("AddIdleWatch"), {QVariant::fromValue(quint64(std::max<qint64>(timeout.count(), 1)))},
             &IdleWatch);
}

void MutterIdleSource::Stop()
{
    // Raising Generation makes every add still in flight remove its watch when its reply comes,
    // instead of storing the id.
    ++Generation;
    Watching = false;
    EarlyFirings.clear();
    RemoveWatch(IdleWatch);
    RemoveWatch(ActiveWatch);
    // RemoveWatch skips 0, so calling Stop twice sends no second removal.
    IdleWatch = ActiveWatch = 0;
}

void MutterIdleSource::AddWatch(const QString& method, const QVariantList& arguments, uint* store)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
    call.setArguments(arguments);
    auto* pending = new QDBusPendingCallWatcher(Bus.asyncCall(call), this);
    const quint64 generation = Generation;
    ++PendingAdds;
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this, generation, store, method](QDBusPendingCallWatcher* done) {
        done->deleteLater();
        --PendingAdds;
        const QDBusPendingReply<uint> reply = *done;
        // Only a reply of the current generation is stored. A late success is removed at Mutter,
        // and a late error is dropped without a Failed signal.
        if (!reply.isError() && generation == Generation) {
            *store = reply.value();
            TakeUpEarlyFiring(reply.value());
        } else if (!reply.isError()) {
            RemoveWatch(reply.value());
        }
        // Once no add is pending, no reply can claim the held firings any more, so they are
        // dropped.
        if (PendingAdds == 0)
            EarlyFirings.clear();
        if (reply.isError() && generation == Generation)
            emit Failed(QStringLiteral("Mutter's %1 failed: %2").arg(method, reply.error().message()));
    });
}

void MutterIdleSource::TakeUpEarlyFiring(uint id)
{
    const auto early = std::find(EarlyFirings.begin(), EarlyFirings.end(), id);
    if (early == EarlyFirings.end())
        return;
    EarlyFirings.erase(early);
    OnWatchFired(id);
}

void MutterIdleSource::RemoveWatch(uint id)
{
    if (id == 0)
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("RemoveWatch"));
    call.setArguments({QVariant::fromValue(id)});
    // NoBlock sends the removal without waiting for an answer, so Stop and the destructor do not
    // wait on Mutter.
    Bus.call(call, QDBus::NoBlock);
}

void MutterIdleSource::OnWatchFired(uint id)
{
    if (!Watching || id == 0)
        return;
    // The idle watch fires every time input has been left alone for the interval. The active watch
    // fires once, so it is cleared when it fires and added again on the next idle report.
    if (id == IdleWatch) {
        // The user-active watch fires once: one for each idle period.
        if (ActiveWatch == 0)
            AddWatch(QStringLiteral("AddUserActiveWatch"), {}, &ActiveWatch);
        emit Idle();
    } else if (id == ActiveWatch) {
        ActiveWatch = 0;
        emit Active();
    } else if (PendingAdds > 0 && EarlyFirings.size() < 8) {
        EarlyFirings.push_back(id);
    }
}

void MutterIdleSource::OnMonitorGone()
{
    if (!Watching)
        return;
    DebugLog("idle", QStringLiteral("Mutter's idle monitor left the session bus"));
    // The ids are cleared without RemoveWatch calls, since the service that held them has gone.
    IdleWatch = ActiveWatch = 0;
    Watching = false;
    emit Failed(QStringLiteral("Mutter's idle monitor left the session bus"));
}

}  // namespace imagesaver::platform
