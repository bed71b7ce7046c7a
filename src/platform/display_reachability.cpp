/*
 * Checks before Qt starts whether the session's display answers and turns a failure into a
 * one-line reason. Wayland is probed by connecting to the compositor's socket and closing it at
 * once; X11 by asking for the shared X connection.
 */
#include "platform/display_reachability.h"

#include "platform/display_session.h"

#include <QByteArray>

#include "platform/x11_connection.h"

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace imagesaver::platform {

bool WaylandDisplayReachable()
{
    const QByteArray name = qgetenv("WAYLAND_DISPLAY");
    if (name.isEmpty())
        return false;
    QByteArray path = name;
    if (!name.startsWith('/')) {
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        if (runtime.isEmpty())
            return false;
        path = runtime + '/' + name;
    }
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    // sun_path needs room for the terminating zero, which the zeroed address supplies; a path that
    // long or longer cannot be addressed, so it counts as unreachable.
    if (static_cast<std::size_t>(path.size()) >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    // SOCK_CLOEXEC keeps the probe socket out of any child process started while it is open.
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0)
        return false;
    // Only the compositor accepting the connection is tested; nothing is sent, and the socket is
    // closed either way.
    const bool reached = ::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    ::close(socket);
    return reached;
}

QString DisplayUnreachableReason()
{
    switch (CurrentDisplaySession()) {
    case TDisplaySession::dsNone:
        return QStringLiteral("no display to show on (neither WAYLAND_DISPLAY nor DISPLAY is set)");
    case TDisplaySession::dsX11:
        if (SharedX11Display() == nullptr)
            return QStringLiteral("cannot reach the X display %1").arg(qEnvironmentVariable("DISPLAY"));
        return {};
    case TDisplaySession::dsWayland:
        // With XWayland there Qt falls back to it by itself.
        if (!WaylandDisplayReachable() && qgetenv("DISPLAY").isEmpty())
            return QStringLiteral("cannot reach the Wayland display %1").arg(qEnvironmentVariable("WAYLAND_DISPLAY"));
        return {};
    // Offscreen and other platforms are left to Qt, with no check here.
    case TDisplaySession::dsOther:
        return {};
    }
    // Reached only for a value outside the enum's cases, which counts as reachable.
    return {};
}

}  // namespace imagesaver::platform
