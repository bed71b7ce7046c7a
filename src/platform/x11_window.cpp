/*
 * Gives the show's X11 helpers: it parses window ids that hosts hand over, looks up and marks
 * windows through the shared Xlib display, re-parents a Qt window into a host, and polls a host
 * window. Each helper that talks to the server holds a TX11ErrorTrap over its requests and checks
 * trap.Failed() afterwards, so a window that is gone becomes no value or a debug log line.
 * X11WindowSize is the existence test that X11EmbedInto and THostWindowWatcher::Check both rely
 * on. With no shared display, every helper answers no window or does nothing.
 */
#include "platform/x11_window.h"

#include "platform/debug_log.h"
#include "platform/display_session.h"

#include <QWindow>

#include "platform/x11_connection.h"

#include <X11/Xlib.h>
#include <X11/Xatom.h>

#include <cstdlib>
#include <vector>

namespace imagesaver::platform {

std::optional<std::uint32_t> ParseX11WindowId(const QString& text)
{
    const QString trimmed = text.trimmed();
    bool ok = false;
    qulonglong value = 0;
    // The prefix is matched without regard to case, so "0X1a" gives 26; decimal is tried only when
    // the first character is a digit, so "+5" and "-5" leave ok false.
    if (trimmed.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        value = trimmed.mid(2).toULongLong(&ok, 16);
    else if (!trimmed.isEmpty() && trimmed.at(0).isDigit())
        value = trimmed.toULongLong(&ok, 10);
    // Zero is never a window, and anything above 32 bits is out of range: "4294967296" is refused
    // here, while "0x0" parses and is then refused as zero.
    if (!ok || value == 0 || value > 0xFFFFFFFFull)
        return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

std::optional<std::uint32_t> XScreenSaverWindowFromEnvironment()
{
    // An unset or empty variable gives no id; any other value goes through the same parser as a
    // host's argument.
    const QByteArray value = qgetenv("XSCREENSAVER_WINDOW");
    if (value.isEmpty())
        return std::nullopt;
    return ParseX11WindowId(QString::fromLatin1(value));
}

namespace {

// It has C linkage because Xlib calls it as its I/O error handler; std::_Exit ends with status 1
// and runs no atexit handlers or static destructors, so running threads are not torn down
// underneath.
extern "C" int EndOnLostServer(Display*)
{
    DebugLog("x11", QStringLiteral("the connection to the X server broke; ending"));
    std::_Exit(1);
}

}  // namespace

void X11EndQuietlyWhenServerGoes()
{
    // Xlib's handler is process-wide: it covers every Xlib connection,
    // Qt's included.
    if (CurrentDisplaySession() != TDisplaySession::dsX11)
        return;
    // Installed only on an X11 session; elsewhere Xlib's own handler stays.
    XSetIOErrorHandler(EndOnLostServer);
}

bool ForeignWindowsReachable()
{
    return CurrentDisplaySession() == TDisplaySession::dsX11;
}

std::optional<QSize> X11WindowSize(std::uint32_t window)
{
    Display* display = SharedX11Display();
    if (display == nullptr || window == 0)
        return std::nullopt;
    TX11ErrorTrap trap(display);
    XWindowAttributes attributes = {};
    // A zero status and a trapped error (such as a window that no longer exists) both mean no
    // size.
    const Status status = XGetWindowAttributes(display, window, &attributes);
    if (trap.Failed() || status == 0)
        return std::nullopt;
    return QSize(attributes.width, attributes.height);
}

void X11SetSkipTaskbar(std::uint32_t window)
{
    Display* display = SharedX11Display();
    if (display == nullptr || window == 0)
        return;
    TX11ErrorTrap trap(display);
    const Atom state = XInternAtom(display, "_NET_WM_STATE", False);
    const Atom skipTaskbar = XInternAtom(display, "_NET_WM_STATE_SKIP_TASKBAR", False);

    // Keep whatever states the window already asks for (Qt writes "above"
    // and "fullscreen" there) and add ours once.
    std::vector<Atom> atoms;
    Atom actualType = None;
    int actualFormat = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    // Reads at most 64 32-bit items from offset 0 and leaves the property in place, accepting only
    // an ATOM-typed value.
    if (XGetWindowProperty(display, window, state, 0, 64, False, XA_ATOM, &actualType, &actualFormat,
                           &count, &remaining, &data) == Success && data != nullptr) {
        // Xlib returns format-32 data as an array of long-sized items, which is the size of Atom,
        // so the buffer can be read as atoms directly.
        if (actualType == XA_ATOM && actualFormat == 32) {
            const Atom* existing = reinterpret_cast<const Atom*>(data);
            atoms.assign(existing, existing + count);
        }
        // The buffer belongs to Xlib and is freed whether or not its type matched.
        XFree(data);
    }
    bool present = false;
    for (Atom atom : atoms)
        present = present || atom == skipTaskbar;
    // The property is replaced with the whole list only when the atom is missing, so a second call
    // writes nothing and the atom never appears twice.
    if (!present) {
        atoms.push_back(skipTaskbar);
        XChangeProperty(display, window, state, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(atoms.data()), static_cast<int>(atoms.size()));
    }
    if (trap.Failed())
        DebugLog("x11", QStringLiteral("skip-taskbar state for 0x%1 failed").arg(window, 0, 16));
}

void X11RequestSkipTaskbar(std::uint32_t window)
{
    Display* display = SharedX11Display();
    if (display == nullptr || window == 0)
        return;
    TX11ErrorTrap trap(display);
    const Atom state = XInternAtom(display, "_NET_WM_STATE", False);
    const Atom skipTaskbar = XInternAtom(display, "_NET_WM_STATE_SKIP_TASKBAR", False);
    // A window manager that already manages the window only listens to
    // requests sent to the root window.
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = state;
    event.xclient.format = 32;
    event.xclient.data.l[0] = 1;  // _NET_WM_STATE_ADD
    event.xclient.data.l[1] = static_cast<long>(skipTaskbar);
    event.xclient.data.l[3] = 1;  // source: a normal application
    // The message names the target in event.xclient.window but goes to the root with the
    // substructure masks, where the window manager selects for redirection; data.l[2] stays 0,
    // meaning no second state.
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &event);
    if (trap.Failed())
        DebugLog("x11", QStringLiteral("skip-taskbar request for 0x%1 failed").arg(window, 0, 16));
}

bool X11EmbedInto(QWindow* window, std::uint32_t host)
{
    // X11WindowSize doubles as the existence check, so a missing host or a null window gives false
    // before Qt is asked.
    if (window == nullptr || !X11WindowSize(host))
        return false;
    // The foreign window object lives as long as the process: it stands for
    // a window we do not own and is the parent of ours until we end.
    QWindow* foreign = QWindow::fromWinId(static_cast<WId>(host));
    if (foreign == nullptr)
        return false;
    window->setParent(foreign);
    return true;
}

THostWindowWatcher::THostWindowWatcher(std::uint32_t window, int intervalMs, QObject* parent)
    : QObject(parent), window_(window)
{
    // The first poll comes one interval after construction; lastSize_ starts as an invalid QSize,
    // so the first size read always differs and is emitted.
    timer_.setInterval(intervalMs);
    connect(&timer_, &QTimer::timeout, this, &THostWindowWatcher::Check);
    timer_.start();
}

void THostWindowWatcher::Check()
{
    // Once the host is gone the timer is stopped and later calls do nothing, so HostGone is
    // emitted once.
    if (gone_)
        return;
    const std::optional<QSize> size = X11WindowSize(window_);
    if (!size) {
        gone_ = true;
        timer_.stop();
        DebugLog("x11", QStringLiteral("host window 0x%1 is gone").arg(window_, 0, 16));
        emit HostGone();
        return;
    }
    // Only a change is reported: a host that stays 800×600 emits nothing after the first poll.
    if (*size != lastSize_) {
        lastSize_ = *size;
        emit HostResized(*size);
    }
}

}  // namespace imagesaver::platform
