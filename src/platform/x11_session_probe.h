#pragma once
// What the idle watcher asks the X server of an X11 session, over one
// connection of its own kept for the watcher's life: whether XScreenSaver's
// daemon runs (it then keeps idle to itself), and whether the active window
// is full screen (a film or a presentation holds the show off). While asked
// to, it follows the active window through the server's PropertyNotify
// events (the root's _NET_ACTIVE_WINDOW, that window's _NET_WM_STATE and
// title), so nothing polls.

#include <QObject>
#include <QString>

#include <memory>

namespace imagesaver::platform {

class X11SessionProbe : public QObject {
    Q_OBJECT
public:
    // Connects when the session is an X11 one with a reachable server.
    explicit X11SessionProbe(QObject* parent = nullptr);
    ~X11SessionProbe() override;
    X11SessionProbe(const X11SessionProbe&) = delete;
    X11SessionProbe& operator=(const X11SessionProbe&) = delete;

    bool Connected() const;
    // XScreenSaver's daemon marks a window of its own with _SCREENSAVER_VERSION.
    bool XScreenSaverDaemonRuns() const;
    // The title of the active window when it is full screen
    // (_NET_WM_STATE_FULLSCREEN), else an empty text.
    QString FullscreenActiveWindow() const;
    // Follows the active window from now until WatchFullscreen(false),
    // saying FullscreenChanged whenever FullscreenActiveWindow() changes.
    void WatchFullscreen(bool watch);
    bool WatchingFullscreen() const { return Watching; }

signals:
    void FullscreenChanged(const QString& window);

private:
    void ReadEvents();
    void FollowActiveWindow();
    void Recheck();

    struct TConnection;
    std::unique_ptr<TConnection> Connection;
    bool Watching = false;
    QString LastFullscreen;
};

}  // namespace imagesaver::platform
