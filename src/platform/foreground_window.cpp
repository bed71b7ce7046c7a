/*
 * Reads the root window's _NET_ACTIVE_WINDOW property, and requests a change through a client
 * message sent to the root. Both go over the shared X display, inside a TX11ErrorTrap that lasts
 * until the function returns.
 */
#include "platform/foreground_window.h"

#include "platform/x11_connection.h"

#include <X11/Xlib.h>
#include <X11/Xatom.h>

namespace imagesaver::platform {

quint32 CurrentForegroundWindow()
{
    Display* display = SharedX11Display();
    if (!display)
        return 0;
    TX11ErrorTrap trap(display);
    // With True, the atom is only looked up and never created, and None means no client ever
    // interned it.
    const Atom active = XInternAtom(display, "_NET_ACTIVE_WINDOW", True);
    if (active == None)
        return 0;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    quint32 window = 0;
    if (XGetWindowProperty(display, DefaultRootWindow(display), active, 0, 1, False, XA_WINDOW, &type,
                           &format, &count, &remaining, &data)
            == Success
        && data) {
        // Anything but exactly one 32-bit window item gives 0. Xlib hands format-32 data back as
        // longs, hence the unsigned long read.
        if (type == XA_WINDOW && format == 32 && count == 1)
            window = static_cast<quint32>(*reinterpret_cast<unsigned long*>(data));
        XFree(data);
    }
    return window;
}

void SetForegroundWindow(quint32 window)
{
    if (window == 0)
        return;
    Display* display = SharedX11Display();
    if (!display)
        return;
    TX11ErrorTrap trap(display);
    const Atom active = XInternAtom(display, "_NET_ACTIVE_WINDOW", True);
    if (active == None)
        return;  // no EWMH window manager ever ran on this display
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = active;
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2;  // source: a pager, which window managers obey
    event.xclient.data.l[1] = CurrentTime;
    // The message goes to the root with the redirect masks, so the window manager receives the
    // request rather than the window itself.
    XSendEvent(display, DefaultRootWindow(display), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display);
}

}  // namespace imagesaver::platform
