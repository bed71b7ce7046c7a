#pragma once
#include <QObject>
#include <QSize>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <optional>

class QWindow;

namespace imagesaver::platform {

// X11 helpers for the show's three kinds of window: its own full-screen
// window, a preview embedded in a host's window, and a window that
// XScreenSaver hands over. They talk to the X server over a connection of
// their own, so they work whatever Qt does with its connection, and they do
// nothing (answer "no window") when no X display is reachable.

// A window id as hosts write it: hexadecimal with 0x, or decimal. Empty,
// zero, out of range or anything else: no id.
std::optional<std::uint32_t> ParseX11WindowId(const QString& text);

// The window XScreenSaver asks a module to draw in (XSCREENSAVER_WINDOW).
std::optional<std::uint32_t> XScreenSaverWindowFromEnvironment();

// True when the program runs on an X11 session, where other programs'
// windows can be named by id and drawn into (a preview inside a settings
// tool, XScreenSaver's window). Wayland keeps every client's windows to
// itself.
bool ForeignWindowsReachable();

// From now on an X server that goes away ends the program at once, with exit
// status 1 and nothing printed (the debug log says why), instead of Xlib's
// message and the shutdown races of a program whose threads still run.
void X11EndQuietlyWhenServerGoes();

// The size of an existing window; no value when the window does not exist
// (or no display is reachable).
std::optional<QSize> X11WindowSize(std::uint32_t window);

// Marks a window so that task bars leave it out (_NET_WM_STATE_SKIP_TASKBAR).
// Before the window is mapped: in the property a window manager reads when
// it maps the window. Once it is shown: as a request to the window manager
// (the property then belongs to the window manager and to Qt).
void X11SetSkipTaskbar(std::uint32_t window);
void X11RequestSkipTaskbar(std::uint32_t window);

// Makes `window` a child of the foreign X11 window `host` (its native window
// is re-parented). Returns false when `host` does not exist.
bool X11EmbedInto(QWindow* window, std::uint32_t host);

// Watches a foreign window: reports its size when it changes and that it is
// gone when it is destroyed. X11 sends no events about another client's
// window to a connection that did not ask for them, and asking would mean
// changing that window's event mask; a light poll keeps the host untouched.
class THostWindowWatcher : public QObject {
    Q_OBJECT
public:
    THostWindowWatcher(std::uint32_t window, int intervalMs = 250, QObject* parent = nullptr);
    std::uint32_t Window() const { return window_; }
    // Polls once at once (also what the timer does).
    void Check();

signals:
    void HostResized(QSize size);
    void HostGone();

private:
    std::uint32_t window_;
    QSize lastSize_;
    bool gone_ = false;
    QTimer timer_;
};

}  // namespace imagesaver::platform
