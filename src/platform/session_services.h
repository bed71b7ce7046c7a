#pragma once
// Everything the idle watcher hears from the session it runs in, chosen at
// run time: its idle source, the inhibitor sources of its desktop, its lock
// screen, and org.freedesktop.ScreenSaver served by us where nobody does.

#include <QDBusConnection>
#include <QStringList>

#include <memory>
#include <vector>

#include "platform/gnome_lock_settings.h"
#include "platform/gnome_session_inhibitors.h"
#include "platform/idle_source.h"
#include "platform/inhibitor_source.h"
#include "platform/mpris_players.h"
#include "platform/screensaver_service.h"
#include "platform/session_lock.h"
#include "platform/x11_session_probe.h"

namespace imagesaver::platform {

struct TSessionServices {
    std::unique_ptr<IdleSource> Idle;  // null: the session offers none
    QStringList IdleTried;             // why each idle source was passed over
    std::vector<std::unique_ptr<InhibitorSource>> Inhibitors;
    ScreenSaverService* Served = nullptr;  // one of Inhibitors, when we serve the name
    MprisPlayers* Players = nullptr;       // one of Inhibitors
    std::unique_ptr<SessionLock> Lock;
    // GNOME: our own idle inhibitor while the show runs, and GNOME's lock
    // settings that it must not outlast.
    std::unique_ptr<GnomeSessionIdleHold> Hold;
    std::optional<TGnomeLockSettings> GnomeSettings;
    std::unique_ptr<X11SessionProbe> X11;  // connected on X11 sessions only

    // "idle: Mutter IdleMonitor; inhibitors: gnome-session, MPRIS; lock: ..."
    QString Describe() const;
};

// `anyPlayer`: a media player playing music holds the show off too.
TSessionServices OpenSessionServices(const QDBusConnection& bus, const QDBusConnection& systemBus, bool anyPlayer);

}  // namespace imagesaver::platform
