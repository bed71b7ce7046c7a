/*
 * Opens, once at start-up, everything the idle watcher listens to in the session and gathers it
 * into TSessionServices, which owns each object. At most one desktop inhibitor list is used, tried
 * in the order GNOME session, PowerDevil, logind. The MPRIS players and the screen-saver service
 * this process may serve join the same list. Describe summarizes the result for the start-up line.
 */
#include "platform/session_services.h"

#include "platform/logind_inhibitors.h"
#include "platform/powerdevil_inhibitors.h"
#include "platform/session_idle_source.h"

namespace imagesaver::platform {

TSessionServices OpenSessionServices(const QDBusConnection& bus, const QDBusConnection& systemBus, bool anyPlayer)
{
    TSessionServices services;
    // Each idle source that did not open adds its reason to IdleTried.
    services.Idle = ChooseSessionIdleSource(bus, &services.IdleTried);
    // The desktop's own inhibitor list, which also holds what programs ask
    // through org.freedesktop.ScreenSaver there.
    if (GnomeSessionInhibitors::Offered(bus)) {
        // Besides the inhibitor list, GNOME also gets the hold this process takes while the show
        // runs and GNOME's lock settings.
        services.Inhibitors.push_back(std::make_unique<GnomeSessionInhibitors>(bus));
        services.Hold = std::make_unique<GnomeSessionIdleHold>(bus);
        services.GnomeSettings = ReadGnomeLockSettings();
    } else if (PowerDevilInhibitors::Offered(bus)) {
        services.Inhibitors.push_back(std::make_unique<PowerDevilInhibitors>(bus));
    } else if (LogindInhibitors::Offered(systemBus)) {
        services.Inhibitors.push_back(std::make_unique<LogindInhibitors>(systemBus));
    }
    auto players = std::make_unique<MprisPlayers>(bus, anyPlayer);
    // The raw pointer stays valid after the move, because the vector takes ownership of the same
    // object and holds it for the life of the struct.
    services.Players = players.get();
    services.Inhibitors.push_back(std::move(players));
    if (std::unique_ptr<ScreenSaverService> served = ScreenSaverService::ServeIfUnowned(bus)) {
        services.Served = served.get();
        services.Inhibitors.push_back(std::move(served));
    }
    // The lock has to come after the service is opened: it needs to know whether this process
    // serves org.freedesktop.ScreenSaver, so that it does not take its own service for a lock
    // screen.
    services.Lock = std::make_unique<SessionLock>(bus, systemBus, services.Served != nullptr);
    services.X11 = std::make_unique<X11SessionProbe>();
    return services;
}

QString TSessionServices::Describe() const
{
    QStringList inhibitors;
    for (const std::unique_ptr<InhibitorSource>& source : Inhibitors)
        inhibitors << (source.get() == Served ? source->Name() + QStringLiteral(" (served here)") : source->Name());
    if (X11 && X11->Connected())
        inhibitors << QStringLiteral("full-screen windows");
    const QStringList locks = Lock ? Lock->Sources() : QStringList();
    return QStringLiteral("idle: %1; inhibitors: %2; lock: %3")
        .arg(Idle ? Idle->Name() : QStringLiteral("none"), inhibitors.join(QStringLiteral(", ")),
             locks.isEmpty() ? QStringLiteral("none heard") : locks.join(QStringLiteral(", ")));
}

}  // namespace imagesaver::platform
