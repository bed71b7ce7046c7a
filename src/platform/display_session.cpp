/*
 * Decides the display session from QT_QPA_PLATFORM, WAYLAND_DISPLAY, DISPLAY and XDG_SESSION_TYPE,
 * and writes a matching QT_QPA_PLATFORM before Qt starts. Once a QGuiApplication exists, it defers
 * to the platform Qt loaded. ChooseQtPlatform must run before the application object is made,
 * since Qt reads the variable when that object is constructed.
 */
#include "platform/display_session.h"

#include "platform/debug_log.h"

#include <QGuiApplication>
#include <QString>

namespace imagesaver::platform {

namespace {

TDisplaySession SessionForQtPlatform(const QByteArray& platform)
{
    // A prefix match also covers variants such as "wayland-egl"; e.g. "xcb:option" maps to dsX11.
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
    // With both displays set and no session type, X11 wins; e.g. DISPLAY ":0", WAYLAND_DISPLAY
    // "wayland-0" and XDG_SESSION_TYPE "x11" give dsX11.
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
    // dsNone and dsOther give no platform, so QT_QPA_PLATFORM stays unset and Qt uses its own
    // default.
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
    // A platform the user set is never overridden.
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
    // qobject_cast rules out a plain QCoreApplication, which has no platform name to ask.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr)
        return SessionForQtPlatform(QGuiApplication::platformName().toLatin1());
    return SessionForEnvironment(CurrentSessionEnvironment());
}

}  // namespace imagesaver::platform
