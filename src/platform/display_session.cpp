#include "platform/display_session.h"

#include "platform/debug_log.h"

#include <QGuiApplication>
#include <QString>

#include "platform/x11_connection.h"

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace imagesaver::platform {

namespace {

TDisplaySession SessionForQtPlatform(const QByteArray& platform)
{
    if (platform.startsWith("wayland"))
        return TDisplaySession::dsWayland;
    if (platform.startsWith("xcb"))
        return TDisplaySession::dsX11;
    return TDisplaySession::dsOther;
}

}  // namespace

TDisplaySession SessionForEnvironment(const TSessionEnvironment& environment)
{
    // "wayland;xcb" tries the first one first; "xcb:option" carries options.
    const QByteArray platform = environment.QtPlatform.split(';').front().trimmed();
    if (!platform.isEmpty())
        return SessionForQtPlatform(platform);
    if (!environment.WaylandDisplay.isEmpty()
        && (environment.X11Display.isEmpty() || environment.SessionType == "wayland"))
        return TDisplaySession::dsWayland;
    if (!environment.X11Display.isEmpty())
        return TDisplaySession::dsX11;
    return TDisplaySession::dsNone;
}

QByteArray QtPlatformForSession(TDisplaySession session, const TSessionEnvironment& environment)
{
    switch (session) {
    case TDisplaySession::dsWayland:
        return environment.X11Display.isEmpty() ? QByteArray("wayland") : QByteArray("wayland;xcb");
    case TDisplaySession::dsX11:
        return "xcb";
    default:
        return {};
    }
}

TSessionEnvironment CurrentSessionEnvironment()
{
    return {qgetenv("QT_QPA_PLATFORM"), qgetenv("WAYLAND_DISPLAY"), qgetenv("DISPLAY"), qgetenv("XDG_SESSION_TYPE")};
}

void ChooseQtPlatform()
{
    const TSessionEnvironment environment = CurrentSessionEnvironment();
    if (!environment.QtPlatform.isEmpty())
        return;
    const QByteArray platform = QtPlatformForSession(SessionForEnvironment(environment), environment);
    if (!platform.isEmpty()) {
        qputenv("QT_QPA_PLATFORM", platform);
        DebugLog("session", QStringLiteral("Qt platform %1").arg(QString::fromLatin1(platform)));
    }
}

TDisplaySession CurrentDisplaySession()
{
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr)
        return SessionForQtPlatform(QGuiApplication::platformName().toLatin1());
    return SessionForEnvironment(CurrentSessionEnvironment());
}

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
    if (static_cast<std::size_t>(path.size()) >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0)
        return false;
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
    case TDisplaySession::dsOther:
        return {};
    }
    return {};
}

}  // namespace imagesaver::platform
