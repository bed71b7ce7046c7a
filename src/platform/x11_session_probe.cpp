/*
 * Keeps a private X connection, apart from the shared one, to answer two questions: whether an
 * XScreenSaver daemon runs, judged by a top-level window carrying _SCREENSAVER_VERSION, and which
 * active window is full-screen. WatchFullscreen(true) selects property changes on the root window
 * and on the active window. The socket notifier then runs ReadEvents, which re-follows the active
 * window and calls Recheck, and Recheck emits FullscreenChanged only when the description differs
 * from LastFullscreen. Outside an X11 session, or with no reachable server, the connection stays
 * null and every entry point returns early.
 */
#include "platform/x11_session_probe.h"

#include <QByteArray>
#include <QSocketNotifier>

#include <algorithm>
#include <vector>

#include "platform/debug_log.h"
#include "platform/display_session.h"

// After every Qt header: Xlib's macros clash with Qt's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace imagesaver::platform {

namespace {

// Installed process-wide by the constructor, so an error on any Xlib connection is ignored rather
// than ending the process.
int IgnoreErrors(Display*, XErrorEvent*)
{
    return 0;  // a window that vanished between two requests
}

// A property's items, or nothing; `type` AnyPropertyType for any.
template <typename T>
std::vector<T> Property(Display* display, Window window, Atom property, Atom type)
{
    Atom actualType = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::vector<T> items;
    // Reads up to 4096 32-bit units without deleting the property; a property of another type
    // comes back with no items, so the result is empty.
    if (XGetWindowProperty(display, window, property, 0, 4096, False, type, &actualType, &format, &count, &after, &data)
            == Success
        && data != nullptr) {
        // Only 8- and 32-bit formats are unpacked; 16-bit data gives an empty vector.
        if (format == 32) {
            const long* values = reinterpret_cast<const long*>(data);  // Xlib hands 32-bit items as longs
            for (unsigned long i = 0; i < count; ++i)
                items.push_back(static_cast<T>(values[i]));
        } else if (format == 8) {
            for (unsigned long i = 0; i < count; ++i)
                items.push_back(static_cast<T>(data[i]));
        }
    }
    if (data != nullptr)
        XFree(data);
    return items;
}

}  // namespace

// The atoms are interned once by the constructor and stay zero when no connection was opened.
struct X11SessionProbe::TConnection {
    Display* X = nullptr;
    std::unique_ptr<QSocketNotifier> Readable;
    Window Active = 0;  // the window whose properties are selected, while watching
    Atom ActiveAtom = 0;
    Atom StateAtom = 0;
    Atom NameAtom = 0;
};

X11SessionProbe::X11SessionProbe(QObject* parent) : QObject(parent), Connection(std::make_unique<TConnection>())
{
    // The session is judged from the environment, so this works before Qt has chosen a platform.
    if (SessionForEnvironment(CurrentSessionEnvironment()) != TDisplaySession::dsX11)
        return;
    Display* display = XOpenDisplay(nullptr);
    Connection->X = display;
    if (display == nullptr) {
        DebugLog("idle", QStringLiteral("no X display reachable"));
        return;
    }
    XSetErrorHandler(&IgnoreErrors);
    Connection->ActiveAtom = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    Connection->StateAtom = XInternAtom(display, "_NET_WM_STATE", False);
    Connection->NameAtom = XInternAtom(display, "_NET_WM_NAME", False);
    // Wakes ReadEvents whenever the server writes to the connection's socket.
    Connection->Readable = std::make_unique<QSocketNotifier>(ConnectionNumber(display), QSocketNotifier::Read);
    connect(Connection->Readable.get(), &QSocketNotifier::activated, this, &X11SessionProbe::ReadEvents);
}

X11SessionProbe::~X11SessionProbe()
{
    Connection->Readable.reset();
    if (Connection->X != nullptr)
        XCloseDisplay(Connection->X);
}

bool X11SessionProbe::Connected() const { return Connection->X != nullptr; }

bool X11SessionProbe::XScreenSaverDaemonRuns() const
{
    Display* display = Connection->X;
    if (display == nullptr)
        return false;
    // Interning with False creates the atom when absent, so the scan below still runs and simply
    // finds nothing.
    const Atom version = XInternAtom(display, "_SCREENSAVER_VERSION", False);
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    bool found = false;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) != 0) {
        for (unsigned int i = 0; i < count && !found; ++i)
            found = !Property<char>(display, children[i], version, XA_STRING).empty();
    }
    if (children != nullptr)
        XFree(children);
    return found;
}

void X11SessionProbe::WatchFullscreen(bool watch)
{
    Display* display = Connection->X;
    // Asking for the state already in force does nothing, so selections are never set twice.
    if (display == nullptr || watch == Watching)
        return;
    Watching = watch;
    XSelectInput(display, DefaultRootWindow(display), watch ? PropertyChangeMask : NoEventMask);
    if (watch) {
        FollowActiveWindow();
        // The baseline against which Recheck compares, so watching starts without an emit.
        LastFullscreen = FullscreenActiveWindow();
    } else {
        if (Connection->Active != 0)
            XSelectInput(display, Connection->Active, NoEventMask);
        Connection->Active = 0;
        LastFullscreen.clear();
    }
    XFlush(display);
    // The requests above read whatever the server had sent into Xlib's
    // queue, where the socket notifier cannot see it.
    QMetaObject::invokeMethod(this, &X11SessionProbe::ReadEvents, Qt::QueuedConnection);
}

// Selects the property changes of the window that is active now, and no
// longer those of the one before.
void X11SessionProbe::FollowActiveWindow()
{
    Display* display = Connection->X;
    const std::vector<Window> windows = Property<Window>(display, DefaultRootWindow(display), Connection->ActiveAtom, XA_WINDOW);
    // A root without the property, or with an empty one, reads as no active window (0).
    const Window active = windows.empty() ? 0 : windows.front();
    if (active == Connection->Active)
        return;
    if (Connection->Active != 0)
        XSelectInput(display, Connection->Active, NoEventMask);
    Connection->Active = active;
    if (active != 0)
        XSelectInput(display, active, PropertyChangeMask);
}

void X11SessionProbe::ReadEvents()
{
    Display* display = Connection->X;
    if (display == nullptr)
        return;
    bool changed = false;
    // Drains the whole queue even when not watching, since events left in Xlib's queue never wake
    // the notifier again; unwatched events are dropped.
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (!Watching || event.type != PropertyNotify)
            continue;
        const XPropertyEvent& property = event.xproperty;
        if (property.window == DefaultRootWindow(display) && property.atom == Connection->ActiveAtom) {
            FollowActiveWindow();
            changed = true;
        } else if (property.window == Connection->Active
                   && (property.atom == Connection->StateAtom || property.atom == Connection->NameAtom)) {
            changed = true;
        }
    }
    if (changed)
        Recheck();
}

void X11SessionProbe::Recheck()
{
    const QString now = FullscreenActiveWindow();
    // An empty string means no full-screen window, so going from full-screen to none also emits.
    if (now != LastFullscreen) {
        LastFullscreen = now;
        emit FullscreenChanged(now);
    }
    // Recheck's own requests may have queued events.
    if (XPending(Connection->X) > 0)
        QMetaObject::invokeMethod(this, &X11SessionProbe::ReadEvents, Qt::QueuedConnection);
}

QString X11SessionProbe::FullscreenActiveWindow() const
{
    Display* display = Connection->X;
    if (display == nullptr)
        return QString();
    // Atoms are interned on every call here; this also serves the baseline taken in
    // WatchFullscreen.
    const Atom active = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    const std::vector<Window> windows = Property<Window>(display, DefaultRootWindow(display), active, XA_WINDOW);
    if (windows.empty() || windows.front() == 0)
        return QString();
    const Window window = windows.front();
    const Atom fullscreen = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
    const std::vector<Atom> states = Property<Atom>(display, window, XInternAtom(display, "_NET_WM_STATE", False), XA_ATOM);
    if (std::find(states.begin(), states.end(), fullscreen) == states.end())
        return QString();
    const std::vector<char> title = Property<char>(display, window, XInternAtom(display, "_NET_WM_NAME", False),
                                                   XInternAtom(display, "UTF8_STRING", False));
    const QString name = QString::fromUtf8(title.data(), qsizetype(title.size()));
    // A title "Video" gives "full-screen Video"; a missing or empty _NET_WM_NAME gives "a
    // full-screen window".
    return name.isEmpty() ? QStringLiteral("a full-screen window") : QStringLiteral("full-screen %1").arg(name);
}

}  // namespace imagesaver::platform
