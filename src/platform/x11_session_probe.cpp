#include "platform/x11_session_probe.h"

#include <QByteArray>

#include "platform/debug_log.h"
#include "platform/display_session.h"

// After every Qt header: Xlib's macros clash with Qt's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace imagesaver::platform {

namespace {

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
    if (XGetWindowProperty(display, window, property, 0, 4096, False, type, &actualType, &format, &count, &after, &data)
            == Success
        && data != nullptr) {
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

struct X11SessionProbe::TConnection {
    Display* X = nullptr;
};

X11SessionProbe::X11SessionProbe() : Connection(std::make_unique<TConnection>())
{
    if (SessionForEnvironment(CurrentSessionEnvironment()) != TDisplaySession::dsX11)
        return;
    Connection->X = XOpenDisplay(nullptr);
    if (Connection->X == nullptr) {
        DebugLog("idle", QStringLiteral("no X display reachable"));
        return;
    }
    XSetErrorHandler(&IgnoreErrors);
}

X11SessionProbe::~X11SessionProbe()
{
    if (Connection->X != nullptr)
        XCloseDisplay(Connection->X);
}

bool X11SessionProbe::Connected() const { return Connection->X != nullptr; }

bool X11SessionProbe::XScreenSaverDaemonRuns() const
{
    Display* display = Connection->X;
    if (display == nullptr)
        return false;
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

QString X11SessionProbe::FullscreenActiveWindow() const
{
    Display* display = Connection->X;
    if (display == nullptr)
        return QString();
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
    return name.isEmpty() ? QStringLiteral("a full-screen window") : QStringLiteral("full-screen %1").arg(name);
}

}  // namespace imagesaver::platform
