#pragma once
// The platform layer's one connection to the X server, shared by all its X11
// helpers (windows, monitors, the foreground window, the display check). It
// is opened on first use and kept for the life of the process: closing a
// connection can make an X server with no other client (Xvfb under
// xvfb-run) reset, and the server refuses the program's next connection
// while it does.
//
// It names Xlib's connection by its tag alone, so that including it does not
// bring in Xlib's macros (None, Bool, Status...), which break any header
// that uses those words; the sources that make X requests include
// <X11/Xlib.h> themselves, after their Qt headers.

struct _XDisplay;  // Xlib's Display

namespace imagesaver::platform {

using TX11Display = ::_XDisplay;

// Null outside an X11 session (asked on every call: the session is the one
// Qt loaded once the application object exists), when DISPLAY is unset or
// the server cannot be reached.
TX11Display* SharedX11Display();

// Errors on this connection are expected (a window id that went stale) and
// must not end the process, which is Xlib's default. The handler is set only
// for the trap's lifetime, around our own requests.
class TX11ErrorTrap {
public:
    explicit TX11ErrorTrap(TX11Display* display);
    ~TX11ErrorTrap();
    TX11ErrorTrap(const TX11ErrorTrap&) = delete;
    TX11ErrorTrap& operator=(const TX11ErrorTrap&) = delete;
    // Waits for every request so far and tells whether any failed.
    bool Failed();

private:
    // Xlib's handler type names its error event, a type without a tag that
    // cannot be declared here; the source converts it back.
    using TErasedHandler = void (*)();

    TX11Display* display_;
    TErasedHandler previous_;
};

}  // namespace imagesaver::platform
