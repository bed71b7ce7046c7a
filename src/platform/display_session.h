#pragma once
#include <QByteArray>
#include <QString>

namespace imagesaver::platform {

// Which kind of desktop session the program shows its windows in. Only the
// platform layer asks; everything X11-specific (the shared X connection, the
// active window, embedding, task-bar hints) is reached on an X11 session
// alone, so a Wayland session never opens an X connection. Whether the
// session's display can be reached is platform/display_reachability.h.
enum class TDisplaySession {
    dsNone,     // no display at all
    dsX11,      // Qt's xcb platform: an X server, or XWayland
    dsWayland,  // Qt's Wayland platform
    dsOther,    // offscreen, VNC, framebuffer...: no X11 and no Wayland calls
};

// The session environment variables, as read at start.
struct TSessionEnvironment {
    QByteArray QtPlatform;      // QT_QPA_PLATFORM
    QByteArray WaylandDisplay;  // WAYLAND_DISPLAY
    QByteArray X11Display;      // DISPLAY
    QByteArray SessionType;     // XDG_SESSION_TYPE
};

// The session these variables call for: an explicit Qt platform decides;
// otherwise a Wayland display wins when there is no X display or the login
// session says it is a Wayland session (an X display there is XWayland,
// kept for older programs); otherwise an X display.
TDisplaySession SessionForEnvironment(const TSessionEnvironment& environment);

// The Qt platform list for a session chosen without QT_QPA_PLATFORM: native
// Wayland first with X11 as the fallback where XWayland is there, so a
// missing Wayland plug-in degrades to XWayland instead of ending the program.
QByteArray QtPlatformForSession(TDisplaySession session, const TSessionEnvironment& environment);

// The environment of this process.
TSessionEnvironment CurrentSessionEnvironment();

// Before the application object exists: makes Qt use the platform chosen
// here (sets QT_QPA_PLATFORM when it is unset), so that Qt and the platform
// layer agree on the session.
void ChooseQtPlatform();

// The session the program runs in: once the application object exists, the
// platform Qt actually loaded; before, the one the environment calls for.
TDisplaySession CurrentDisplaySession();

}  // namespace imagesaver::platform
