/*
 * Runs the idle watcher as its own process. It takes a per-session lock and opens the session bus
 * and the services found there. It then builds the command that starts the show and a TIdlePlan
 * from the idle settings, and hands both to a TIdleWatcher under a Qt event loop. A bus control
 * object lets the settings dialog ask it to quit, or to reread the settings, which rebuilds the
 * plan from the same services.
 */
#include "startup/idle_mode.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QFileInfo>

#include <cstdio>
#include <optional>

#include "platform/debug_log.h"
#include "platform/executable_path.h"
#include "platform/idle_autostart.h"
#include "platform/instance_lock.h"
#include "platform/session_services.h"
#include "platform/termination_signals.h"
#include "settings/idle_settings.h"
#include "startup/idle_watcher.h"

namespace imagesaver::startup {

namespace {

void Say(const QString& program, const QString& text)
{
    std::fprintf(stderr, "%s: %s\n", program.toLocal8Bit().constData(), text.toLocal8Bit().constData());
}

QString MinutesText(int minutes)
{
    // Only exactly 1 takes the singular; 0 reads "0 minutes".
    return minutes == 1 ? QStringLiteral("1 minute") : QStringLiteral("%1 minutes").arg(minutes);
}

// IMAGESAVER_IDLE_SECONDS and IMAGESAVER_LOCK_SECONDS: the idle time and
// the lock's time in seconds in place of the settings' minutes, to try the
// watcher out (and for its tests) without waiting minutes; unset or not a
// positive number, the settings hold.
std::optional<std::chrono::seconds> SecondsOverride(const char* variable)
{
    bool ok = false;
    // qEnvironmentVariableIntValue leaves ok false when the variable is unset or not an integer,
    // so those cases fall back to the settings, as do zero and negative values.
    const int seconds = qEnvironmentVariableIntValue(variable, &ok);
    if (!ok || seconds <= 0)
        return std::nullopt;
    return std::chrono::seconds(seconds);
}

std::optional<std::chrono::seconds> IdleSecondsOverride() { return SecondsOverride("IMAGESAVER_IDLE_SECONDS"); }

QString StartAfterText(const settings::TIdleSettings& settings)
{
    if (const auto seconds = IdleSecondsOverride())
        return QStringLiteral("%1 s (IMAGESAVER_IDLE_SECONDS)").arg(seconds->count());
    return MinutesText(settings.StartAfterMinutes);
}

// The rules' plan from the user's settings and, on GNOME, GNOME's own.
TIdlePlan PlanFor(const settings::TIdleSettings& settings, const platform::TSessionServices& services, bool once)
{
    using std::chrono::minutes;
    TIdlePlan plan;
    plan.StartAfter = minutes(settings.StartAfterMinutes);
    // With IMAGESAVER_IDLE_SECONDS=30 the start is 30 s, whatever StartAfterMinutes says.
    if (const auto seconds = IdleSecondsOverride())
        plan.StartAfter = *seconds;
    // LockAfterShow stays empty unless the lock setting is on, and the lock override cannot switch
    // it on.
    if (settings.LockScreen) {
        plan.LockAfterShow = minutes(settings.LockAfterMinutes);
        if (const auto seconds = SecondsOverride("IMAGESAVER_LOCK_SECONDS"))
            plan.LockAfterShow = *seconds;
    }
    plan.Once = once;
    // The desktop's timings are copied only when the session can hold the desktop awake, and
    // LockDelay counts only if locking is enabled. With an idle delay of 300 s and a lock delay of
    // 60 s, DesktopBlankAfter is 300 s and DesktopLockAfterIdle is 360 s.
    if (services.Hold) {
        plan.HoldDesktopAwake = true;
        if (services.GnomeSettings && services.GnomeSettings->IdleDelay) {
            plan.DesktopBlankAfter = *services.GnomeSettings->IdleDelay;
            if (services.GnomeSettings->LockEnabled)
                plan.DesktopLockAfterIdle = *services.GnomeSettings->IdleDelay + services.GnomeSettings->LockDelay;
        }
    }
    return plan;
}

}  // namespace

int RunIdleWatcher(const TProgramOptions& options, const QString& program, int argc, char** argv)
{
    // Its own lock: the show it starts takes the program's lock.
    if (platform::AcquireInstanceLock(QStringLiteral("orbitecscreensaverimage-idle"))
        == platform::TInstanceLockResult::ilAlreadyRunning) {
        // A second watcher in the same session exits here with 1; other lock results go on.
        Say(program, QStringLiteral("the idle watcher already runs in this session"));
        return 1;
    }
    QCoreApplication application(argc, argv);
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        Say(program, QStringLiteral("no session bus, so no idle watcher: %1").arg(bus.lastError().message()));
        return 1;
    }
    const settings::TIdleSettings settings = settings::ReadIdleSettings();
    platform::TSessionServices services = platform::OpenSessionServices(bus, QDBusConnection::systemBus(), settings.NotWhileMusic);
    if (services.X11 && services.X11->XScreenSaverDaemonRuns()) {
        Say(program, QStringLiteral("XScreenSaver runs in this session and starts savers itself; "
                                    "the idle watcher leaves idle to it (pick Image Saver there)"));
        return 0;
    }
    if (!services.Idle) {
        Say(program, QStringLiteral("this session offers no idle notification (%1)").arg(services.IdleTried.join(QStringLiteral("; "))));
        return 1;
    }

    // The show runs as this same executable; when no path can be worked out from argv[0], Qt's
    // application file path stands in. A chosen saver goes in as --saver NAME, ahead of /s.
    TShowCommand show{platform::ExecutablePath(argc > 0 ? QString::fromLocal8Bit(argv[0]) : QString()), {}};
    if (show.Program.isEmpty())
        show.Program = QCoreApplication::applicationFilePath();
    if (!options.Saver.isEmpty())
        show.Arguments << QStringLiteral("--saver") << options.Saver;
    show.Arguments << QStringLiteral("/s");

    const TIdlePlan plan = PlanFor(settings, services, options.Once);
    Say(program, QStringLiteral("the show after %1 without input; %2")
                     .arg(StartAfterText(settings), services.Describe()));
    TIdleWatcher watcher(plan, show, services);
    QObject::connect(&watcher, &TIdleWatcher::Finished, &application, &QCoreApplication::exit);
    platform::InstallTerminationHandler([](int) { QCoreApplication::exit(0); });
    // The settings dialog reaches the watcher on the bus: new settings, or
    // the user unticked "Start after N minutes".
    platform::IdleWatcherControl control;
    if (!control.Register(bus))
        platform::DebugLog("idle", QStringLiteral("the watcher's bus name is taken; the settings dialog cannot reach it"));
    QObject::connect(&control, &platform::IdleWatcherControl::QuitAsked, &application, [] { QCoreApplication::exit(0); });
    // The lambda captures watcher, services and options by reference; all three outlive exec,
    // which returns before this function does. Only NotWhileMusic is pushed to the players service
    // directly; the other settings reach the watcher through the new plan.
    QObject::connect(&control, &platform::IdleWatcherControl::ReloadAsked, &watcher, [&watcher, &services, &options] {
        const settings::TIdleSettings changed = settings::ReadIdleSettings();
        platform::DebugLog("idle", QStringLiteral("settings read again: the show after %1").arg(StartAfterText(changed)));
        if (services.Players)
            services.Players->SetAnyPlayer(changed.NotWhileMusic);
        watcher.SetPlan(PlanFor(changed, services, options.Once));
    });
    watcher.Start();
    return application.exec();
}

}  // namespace imagesaver::startup
