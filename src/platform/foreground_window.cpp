#include "platform/foreground_window.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdlib>

namespace {

// Xlib's default error handler ends the process; a stale window id must not.
int IgnoreXErrors(Display*, XErrorEvent*) { return 0; }

class TConnection {
public:
    TConnection()
    {
        if (const char* name = std::getenv("DISPLAY"); name && *name)
            display_ = XOpenDisplay(nullptr);
        if (display_)
            previous_ = XSetErrorHandler(IgnoreXErrors);
    }
    ~TConnection()
    {
        if (!display_)
            return;
        XSync(display_, False);
        XSetErrorHandler(previous_);
        XCloseDisplay(display_);
    }
    TConnection(const TConnection&) = delete;
    TConnection& operator=(const TConnection&) = delete;
    Display* get() const { return display_; }

private:
    Display* display_ = nullptr;
    XErrorHandler previous_ = nullptr;
};

// One connection for the process. Opening and closing one here would, on an
// X server with no other client yet (Xvfb under xvfb-run), make the server
// reset as its last client leaves and refuse the program's next connection.
Display* ForegroundDisplay()
{
    static TConnection connection;
    return connection.get();
}

}  // namespace

quint32 CurrentForegroundWindow()
{
    Display* display = ForegroundDisplay();
    if (!display)
        return 0;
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
    Display* display = ForegroundDisplay();
    if (!display)
        return;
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
    XSendEvent(display, DefaultRootWindow(display), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display);
}
