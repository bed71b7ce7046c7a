/*
 * Looks up a named RandR monitor's rectangle and moves a window onto an exact rectangle, both
 * through the shared X connection and in the server's own pixels. Each function wraps its requests
 * in a TX11ErrorTrap, so an X error, such as from a stale window id, gives nullopt or false
 * instead of going to Xlib's default handler.
 */
#include "platform/x11_monitors.h"

#include "platform/x11_connection.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

namespace imagesaver::platform {

std::optional<QRect> X11MonitorGeometry(const QString& name)
{
    Display* display = SharedX11Display();
    if (display == nullptr || name.isEmpty())
        return std::nullopt;
    TX11ErrorTrap trap(display);
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    // Monitor objects need RandR 1.5; a server without RandR, or with 1.4 or older, gives nullopt.
    if (!XRRQueryExtension(display, &eventBase, &errorBase) || !XRRQueryVersion(display, &major, &minor)
        || major < 1 || (major == 1 && minor < 5))
        return std::nullopt;
    int count = 0;
    // True asks for active monitors only; each monitor's name comes as an atom that must be turned
    // into text.
    XRRMonitorInfo* monitors = XRRGetMonitors(display, DefaultRootWindow(display), True, &count);
    std::optional<QRect> found;
    for (int i = 0; monitors != nullptr && i < count && !found; ++i) {
        char* atomName = XGetAtomName(display, monitors[i].name);
        if (atomName != nullptr && name == QString::fromUtf8(atomName))
            found = QRect(monitors[i].x, monitors[i].y, monitors[i].width, monitors[i].height);
        if (atomName != nullptr)
            XFree(atomName);
    }
    if (monitors != nullptr)
        XRRFreeMonitors(monitors);
    // Syncs and reports any error from the requests above; a rectangle already found is then
    // dropped too.
    if (trap.Failed())
        return std::nullopt;
    return found;
}

bool X11PlaceWindow(std::uint32_t window, const QRect& geometry)
{
    Display* display = SharedX11Display();
    // isEmpty also holds for a zero or negative width or height, so the unsigned casts below only
    // see positive sizes.
    if (display == nullptr || window == 0 || geometry.isEmpty())
        return false;
    TX11ErrorTrap trap(display);
    XMoveResizeWindow(display, window, geometry.x(), geometry.y(), unsigned(geometry.width()),
                      unsigned(geometry.height()));
    return !trap.Failed();
}

}  // namespace imagesaver::platform
