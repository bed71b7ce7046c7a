#pragma once
// What the idle watcher asks the X server of an X11 session, over one
// connection of its own kept for the watcher's life: whether XScreenSaver's
// daemon runs (it then keeps idle to itself), and whether the active window
// is full screen (a film or a presentation holds the show off).

#include <QString>

#include <memory>

namespace imagesaver::platform {

class X11SessionProbe {
public:
    // Connects when the session is an X11 one with a reachable server.
    X11SessionProbe();
    ~X11SessionProbe();
    X11SessionProbe(const X11SessionProbe&) = delete;
    X11SessionProbe& operator=(const X11SessionProbe&) = delete;

    bool Connected() const;
    // XScreenSaver's daemon marks a window of its own with _SCREENSAVER_VERSION.
    bool XScreenSaverDaemonRuns() const;
    // The title of the active window when it is full screen
    // (_NET_WM_STATE_FULLSCREEN), else an empty text.
    QString FullscreenActiveWindow() const;

private:
    struct TConnection;
    std::unique_ptr<TConnection> Connection;
};

}  // namespace imagesaver::platform
