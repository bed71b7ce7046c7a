#pragma once
// The Wayland compositor's own idle notification, on a connection of our own
// to the compositor (not Qt's): `ext-idle-notify-v1` where the compositor
// offers it (its idle honours the Wayland idle inhibitors that video players
// and browsers hold), else KDE's older `org_kde_kwin_idle`. The source's
// Name() says which one it uses. The connection's events arrive through the
// event loop; nothing polls.
#include "platform/idle_source.h"

#include <QString>

namespace imagesaver::platform {

// Connects to the Wayland display `display` (a socket name or path; empty:
// the session's, WAYLAND_DISPLAY) and opens its idle notification for the
// first seat. Null, with the reason, when there is no compositor to reach or
// it offers neither protocol (Mutter: its idle monitor is on D-Bus).
// The class behind it is WaylandIdleSource.
IdleSourceOpening OpenWaylandIdleSource(const QString& display = {});

}  // namespace imagesaver::platform
