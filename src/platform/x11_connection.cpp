#include "platform/debug_log.h"
#include "platform/display_session.h"
#include "platform/x11_connection.h"

#include <X11/Xlib.h>

#include <cstdlib>

namespace imagesaver::platform {

namespace {

int errorsSeen = 0;

extern "C" int CountingErrorHandler(Display*, XErrorEvent*)
{
    ++errorsSeen;
    return 0;
}

}  // namespace

Display* SharedX11Display()
{
    static Display* display = nullptr;
    static bool tried = false;
    // Only an X11 session talks to an X server: a Wayland session may have
    // XWayland's DISPLAY too, but our windows are not on it.
    if (CurrentDisplaySession() != TDisplaySession::dsX11)
        return nullptr;
    if (!tried) {
        tried = true;
        const char* name = std::getenv("DISPLAY");
        if (name != nullptr && *name != '\0')
            display = XOpenDisplay(nullptr);
        if (display == nullptr)
            DebugLog("x11", QStringLiteral("no X display reachable"));
    }
    return display;
}

TX11ErrorTrap::TX11ErrorTrap(Display* display) : display_(display)
{
    XSync(display_, False);
    errorsSeen = 0;
    previous_ = reinterpret_cast<TErasedHandler>(XSetErrorHandler(CountingErrorHandler));
}

TX11ErrorTrap::~TX11ErrorTrap()
{
    XSync(display_, False);
    XSetErrorHandler(reinterpret_cast<XErrorHandler>(previous_));
}

bool TX11ErrorTrap::Failed()
{
    XSync(display_, False);
    return errorsSeen != 0;
}

}  // namespace imagesaver::platform
