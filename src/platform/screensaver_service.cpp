/*
 * Serves org.freedesktop.ScreenSaver on the session bus and keeps the inhibitors that callers
 * register. ServeIfUnowned builds the object, exports it at both paths and then claims the name
 * without queuing or replacing an owner, so an existing owner keeps it. Inhibit stores each
 * request under a cookie and watches the caller's unique bus name. UnInhibit, or that name leaving
 * the bus, removes the request. Every change sends the current holders through Changed.
 */
#include "platform/screensaver_service.h"

#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>

#include "platform/debug_log.h"

namespace imagesaver::platform {

namespace {

const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");
// Programs call either path.
const QString kPaths[] = {QStringLiteral("/org/freedesktop/ScreenSaver"), QStringLiteral("/ScreenSaver")};

}  // namespace

std::unique_ptr<ScreenSaverService> ScreenSaverService::ServeIfUnowned(const QDBusConnection& bus)
{
    if (!bus.isConnected())
        return nullptr;
    // The constructor is private, so this function is the only way to create the object.
    std::unique_ptr<ScreenSaverService> service(new ScreenSaverService(bus));
    for (const QString& path : kPaths) {
        // Returning null deletes the half-built service, and its destructor unregisters both
        // paths.
        if (!service->Bus.registerObject(path, service.get(), QDBusConnection::ExportScriptableSlots | QDBusConnection::ExportScriptableSignals))
            return nullptr;
    }
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> named =
        service->Bus.interface()->registerService(kService, QDBusConnectionInterface::DontQueueService,
                                                  QDBusConnectionInterface::DontAllowReplacement);
    // Any answer other than ServiceRegistered, such as the name already having an owner, means
    // this process does not serve the name. The paths exported above are withdrawn.
    if (!named.isValid() || named.value() != QDBusConnectionInterface::ServiceRegistered) {
        for (const QString& path : kPaths)
            service->Bus.unregisterObject(path);
        return nullptr;
    }
    return service;
}

ScreenSaverService::ScreenSaverService(const QDBusConnection& bus)
    : Bus(bus), Clients(new QDBusServiceWatcher(QString(), bus, QDBusServiceWatcher::WatchForUnregistration, this))
{
    connect(Clients, &QDBusServiceWatcher::serviceUnregistered, this, &ScreenSaverService::ClientGone);
}

ScreenSaverService::~ScreenSaverService()
{
    Bus.interface()->unregisterService(kService);
    for (const QString& path : kPaths)
        Bus.unregisterObject(path);
}

void ScreenSaverService::SetActive(bool active)
{
    if (active == Active)
        return;
    Active = active;
    emit ActiveChanged(active);
}

uint ScreenSaverService::Inhibit(const QString& application, const QString& reason)
{
    // A call made from inside the process has no bus sender. Its inhibitor has an empty client, so
    // only UnInhibit ends it.
    const QString client = calledFromDBus() ? message().service() : QString();
    uint cookie = NextCookie++;
    // The cookie is never 0. When the counter wraps, the 0 is skipped: after 4294967295 the next
    // cookie is 1, and NextCookie moves to 2.
    if (cookie == 0)
        cookie = NextCookie++;
    Inhibitors.insert(cookie, {client, application, reason});
    if (!client.isEmpty())
        Clients->addWatchedService(client);
    DebugLog("idle", QStringLiteral("org.freedesktop.ScreenSaver: %1 inhibits (%2), cookie %3").arg(application, reason).arg(cookie));
    Report();
    return cookie;
}

void ScreenSaverService::UnInhibit(uint cookie)
{
    // Only the program that holds the cookie lets it go.
    const auto found = Inhibitors.constFind(cookie);
    // An unknown cookie is ignored. A caller over the bus can release only cookies that its own
    // unique name took, while a call from inside the process may release any cookie.
    if (found == Inhibitors.cend() || (calledFromDBus() && found->Client != message().service()))
        return;
    Inhibitors.remove(cookie);
    Report();
}

void ScreenSaverService::SimulateUserActivity()
{
    emit UserActivitySimulated();
}

void ScreenSaverService::ClientGone(const QString& client)
{
    // The name is gone for good, so it is no longer watched. A later Inhibit from the same program
    // would come under a new unique name.
    Clients->removeWatchedService(client);
    bool changed = false;
    // erase returns the next element, so several inhibitors held by one client are all removed in
    // one pass.
    for (auto it = Inhibitors.begin(); it != Inhibitors.end();) {
        if (it->Client == client) {
            DebugLog("idle", QStringLiteral("org.freedesktop.ScreenSaver: %1 left the bus; its inhibitor goes").arg(it->Application));
            it = Inhibitors.erase(it);
            changed = true;
        } else {
            ++it;
        }
    }
    if (changed)
        Report();
}

void ScreenSaverService::Report()
{
    QStringList holders;
    for (const TInhibitor& inhibitor : std::as_const(Inhibitors))
        holders << (inhibitor.Reason.isEmpty() ? inhibitor.Application
                                               : QStringLiteral("%1 (%2)").arg(inhibitor.Application, inhibitor.Reason));
    // Identical entries, such as two inhibitors from one application with the same reason, are
    // listed once. No inhibitors gives an empty string.
    holders.removeDuplicates();
    emit Changed(holders.join(QStringLiteral(", ")));
}

}  // namespace imagesaver::platform
