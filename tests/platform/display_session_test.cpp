/*
 * Checks that SessionForEnvironment picks the display session from four environment values, and
 * that QtPlatformForSession names the Qt platform to request when QT_QPA_PLATFORM is unset. It
 * also checks that WaylandDisplayReachable is true only while a Unix socket listens at the name or
 * path WAYLAND_DISPLAY gives. The second test binds a real socket in a temporary runtime folder,
 * changes environment variables and restores XDG_RUNTIME_DIR at the end.
 */
#include "platform/display_reachability.h"
#include "platform/display_session.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace imagesaver::platform {

namespace {

constexpr TDisplaySession kNone = TDisplaySession::dsNone;
constexpr TDisplaySession kX11 = TDisplaySession::dsX11;
constexpr TDisplaySession kWayland = TDisplaySession::dsWayland;
constexpr TDisplaySession kOther = TDisplaySession::dsOther;

TEST(DisplaySession, ChosenFromTheEnvironmentAsQtWillLoadIt)
{
    struct Case {
        TSessionEnvironment environment;
        TDisplaySession session;
        const char* qtPlatform;  // what the program asks Qt for when QT_QPA_PLATFORM is unset
    };
    // Each environment gives QT_QPA_PLATFORM, WAYLAND_DISPLAY, DISPLAY and XDG_SESSION_TYPE in
    // that order. An explicit platform is judged by its first entry: "wayland-egl;xcb" gives
    // Wayland, "xcb:nograb" gives X11, and an unknown one such as "offscreen" gives dsOther.
    const Case cases[] = {
        {{"", "", "", ""}, kNone, ""},
        {{"", "", ":0", ""}, kX11, "xcb"},
        {{"", "wayland-0", "", ""}, kWayland, "wayland"},
        // XWayland beside a Wayland session: the login session decides.
        {{"", "wayland-0", ":0", "wayland"}, kWayland, "wayland;xcb"},
        {{"", "wayland-0", ":1", "x11"}, kX11, "xcb"},
        {{"", "wayland-0", ":1", ""}, kX11, "xcb"},
        // An explicit platform wins, lists and options included.
        {{"wayland", "", ":0", ""}, kWayland, ""},
        {{"wayland-egl;xcb", "w", ":0", ""}, kWayland, ""},
        {{"xcb", "wayland-0", ":0", "wayland"}, kX11, ""},
        {{"xcb:nograb", "", ":0", ""}, kX11, ""},
        {{"offscreen", "", ":0", ""}, kOther, ""},
    };
    for (const Case& c : cases) {
        // Labels any failure with the row's environment, since the loop alone would not show which
        // row failed.
        SCOPED_TRACE(testing::Message() << "QT_QPA_PLATFORM=" << c.environment.QtPlatform.constData()
                                        << " WAYLAND_DISPLAY=" << c.environment.WaylandDisplay.constData()
                                        << " DISPLAY=" << c.environment.X11Display.constData()
                                        << " XDG_SESSION_TYPE=" << c.environment.SessionType.constData());
        EXPECT_EQ(SessionForEnvironment(c.environment), c.session);
        // Only rows without an explicit platform have a Qt platform to compare; the others expect
        // "".
        if (c.environment.QtPlatform.isEmpty())
            EXPECT_EQ(QtPlatformForSession(c.session, c.environment), QByteArray(c.qtPlatform));
    }
}

TEST(DisplaySession, AWaylandDisplayIsReachableWhileItsSocketListens)
{
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    const QByteArray socketPath = QFile::encodeName(runtime.filePath("wayland-7"));
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    // The address was zero-initialised, so copying size() bytes without the terminator still
    // leaves sun_path NUL-terminated, provided the temporary path is shorter than sun_path.
    std::memcpy(address.sun_path, socketPath.constData(), static_cast<std::size_t>(socketPath.size()));
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(::listen(listener, 4), 0);

    // qputenv changes the whole process's environment, so the old value is kept to restore at the
    // end.
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    struct Case { QByteArray name; bool reachable; };
    // "wayland-8" has no socket, an empty name names nothing, and 200 characters cannot fit in
    // sun_path, so all three are unreachable.
    const Case cases[] = {
        {"wayland-7", true}, {socketPath, true},  // by name in XDG_RUNTIME_DIR, or by path
        {"wayland-8", false}, {"", false}, {QByteArray(200, 'w'), false},
    };
    for (const Case& c : cases) {
        qputenv("WAYLAND_DISPLAY", c.name);
        EXPECT_EQ(WaylandDisplayReachable(), c.reachable) << c.name.constData();
    }
    ::close(listener);
    // The socket file still exists after close, but nothing listens on it, so reachability needs a
    // listener and not just the file.
    qputenv("WAYLAND_DISPLAY", "wayland-7");
    EXPECT_FALSE(WaylandDisplayReachable());  // the compositor is gone
    qunsetenv("WAYLAND_DISPLAY");
    qputenv("XDG_RUNTIME_DIR", savedRuntime);
}

}  // namespace

}  // namespace imagesaver::platform
