#pragma once
#include <QString>

namespace imagesaver::platform {

// Whether the display the session calls for (platform/display_session.h)
// answers, asked before the application object is made: Qt ends the process
// when it finds no display, and the program would rather say why in one line.
// The X11 answer is the platform layer's shared X connection itself
// (platform/x11_connection.h), so an X server is asked once.

// True when the Wayland display named by WAYLAND_DISPLAY accepts a
// connection (its socket lies in XDG_RUNTIME_DIR unless the name is a path).
bool WaylandDisplayReachable();

// Why the session's display cannot be reached, in one line for the user
// ("cannot reach the X display :0"); empty when it can (or when Qt falls back
// to XWayland by itself).
QString DisplayUnreachableReason();

}  // namespace imagesaver::platform
