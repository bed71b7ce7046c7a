// The show on a Wayland desktop: a headless sway of its own with two outputs
// side by side (tests/support/headless_compositor.h), screenshots by grim,
// keys by wtype's virtual keyboard.
#include "show_e2e_fixture.h"

#include "../support/headless_compositor.h"

#include <QProcessEnvironment>

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using namespace show_e2e;

// Outputs are laid side by side, so output i starts at x = i * 800; for example, the third output
// starts at x = 1600.
constexpr int kOutputWidth = 800;
constexpr int kOutputHeight = 600;

// Stands in for an X server at DISPLAY :N and remembers whether anyone
// knocked: a listening socket at the path and at the abstract address Xlib
// and xcb try. Nothing is ever accepted, so a connection stays pending.
class XServerDecoy {
public:
    XServerDecoy()
    {
        // The mode 01777 is world-writable with the sticky bit, like the directory a real X server
        // uses.
        if (QDir().mkpath("/tmp/.X11-unix"))
            ::chmod("/tmp/.X11-unix", 01777);
        // The loop tries display numbers 190 to 289 and stops at the first one where both sockets
        // bind, since only then is display_ set.
        for (int number = 190; number < 290 && display_.isEmpty(); ++number) {
            const QByteArray path = "/tmp/.X11-unix/X" + QByteArray::number(number);
            // An existing file at the path means another server, or one left behind, may own that
            // number.
            if (QFileInfo::exists(QString::fromLatin1(path)))
                continue;
            const int onPath = Listen(path, false);
            const int abstract = Listen(path, true);
            // Both addresses are needed. Close ignores -1, so whichever socket did open is
            // released.
            if (onPath < 0 || abstract < 0) {
                Close(onPath), Close(abstract);
                continue;
            }
            sockets_ = {onPath, abstract};
            path_ = path;
            display_ = ":" + QByteArray::number(number);
        }
    }
    // Binding on the path leaves a socket file that has to be unlinked. The abstract name has no
    // file and disappears when its socket closes.
    ~XServerDecoy()
    {
        for (int socket : sockets_)
            Close(socket);
        if (!path_.isEmpty())
            ::unlink(path_.constData());
    }
    QByteArray Display() const { return display_; }
    // accept4 is non-blocking, so with nothing pending it returns -1 and the result is false.
    // Accepting consumes each pending connection, so a later call is true only after a new knock.
    bool Knocked() const
    {
        bool knocked = false;
        for (int socket : sockets_) {
            const int connection = ::accept4(socket, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (connection >= 0) {
                knocked = true;
                ::close(connection);
            }
        }
        return knocked;
    }

    // Connects as a client would, at the path or the abstract address.
    void Knock(bool abstract) const
    {
        // connect succeeds without an accept, because the listen backlog of 8 holds the connection
        // pending.
        const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        socklen_t length = 0;
        const sockaddr_un address = Address(path_, abstract, length);
        EXPECT_EQ(::connect(socket, reinterpret_cast<const sockaddr*>(&address), length), 0);
        Close(socket);
    }

private:
    // For the abstract form, sun_path[0] stays zero from the initialiser and the name follows it.
    // The length covers no terminating zero. For example, "/tmp/.X11-unix/X190" is 19 bytes, which
    // gives offsetof + 19 on the path and offsetof + 20 for the abstract name.
    static sockaddr_un Address(const QByteArray& path, bool abstract, socklen_t& length)
    {
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        const std::size_t offset = abstract ? 1 : 0;  // abstract names start with a zero byte
        std::memcpy(address.sun_path + offset, path.constData(), static_cast<std::size_t>(path.size()));
        length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size());
        return address;
    }
    static int Listen(const QByteArray& path, bool abstract)
    {
        const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        socklen_t length = 0;
        const sockaddr_un address = Address(path, abstract, length);
        if (socket < 0 || ::bind(socket, reinterpret_cast<const sockaddr*>(&address), length) != 0
            || ::listen(socket, 8) != 0) {
            Close(socket);
            return -1;
        }
        return socket;
    }
    static void Close(int socket)
    {
        if (socket >= 0)
            ::close(socket);
    }
    std::vector<int> sockets_;
    QByteArray path_;
    QByteArray display_;
};

class WaylandShow : public ShowEndToEnd {
protected:
    void SetUp() override
    {
        const QString missing = HeadlessCompositor::Missing(HeadlessCompositor::Kind::Sway);
        if (!missing.isEmpty() || QStandardPaths::findExecutable("grim").isEmpty())
            GTEST_SKIP() << "sway, swaymsg, wtype and grim are needed";
        compositor_ = std::make_unique<HeadlessCompositor>(HeadlessCompositor::Kind::Sway, 2,
                                                           QSize(kOutputWidth, kOutputHeight));
        ASSERT_TRUE(compositor_->ready) << "sway did not start; see " << compositor_->LogPath().toStdString();
        waylandSocket_ = compositor_->Socket();
        PrepareSaver();
    }

    // The compositor is destroyed after the base class's teardown, so it is still up while that
    // teardown runs.
    void TearDown() override
    {
        ShowEndToEnd::TearDown();
        compositor_.reset();
    }

    // The program on the compositor; `x11Display` is the DISPLAY it also sees
    // (XWayland's, as on a desktop), none when empty.
    QProcess* StartOnWayland(const QStringList& arguments, const QByteArray& x11Display = {},
                             const QString& outputFile = {})
    {
        // DISPLAY is always set, and it is empty when no x11Display is given.
        return Start(arguments,
                     {"WAYLAND_DISPLAY=" + waylandSocket_, "DISPLAY=" + QString::fromLatin1(x11Display),
                      "XDG_SESSION_TYPE=wayland"},
                     outputFile);
    }

    // A client tool on the compositor; true when it succeeded.
    bool Tool(const QString& program, const QStringList& arguments, QByteArray* output = nullptr)
    {
        return compositor_->Run(program, arguments, output);
    }

    bool PressKey(const QString& key) { return compositor_->PressKey(key); }

    QImage Desktop(bool keep)
    {
        // The old file is removed first, so a failed grim cannot leave a stale screenshot to be
        // read.
        const QString file = dir_.filePath("desktop.png");
        QFile::remove(file);
        if (!Tool("grim", {file}))
            return QImage();
        const QImage image(file);
        const QByteArray folder = qgetenv("IMAGESAVER_SCREENSHOT_DIR");
        // Only kept shots are saved, as wayland-<test>-<n>.png in IMAGESAVER_SCREENSHOT_DIR.
        // shots_ counts only these saves.
        if (keep && !folder.isEmpty() && !image.isNull()) {
            const QString name = QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
            image.save(QDir(QString::fromLocal8Bit(folder)).filePath(QStringLiteral("wayland-%1-%2.png").arg(name).arg(++shots_)));
        }
        return image;
    }

    // Waits until each of the first `outputs` outputs shows a picture in its
    // middle and the background in its corner; keeps that screenshot.
    bool OutputsShowPictures(int outputs)
    {
        // The width check keeps pixelColor inside the image. For output 1 the middle is sampled at
        // (1200, 300) and the corner at (804, 4).
        const auto showing = [&](const QImage& desk) {
            if (desk.width() < outputs * kOutputWidth)
                return false;
            for (int i = 0; i < outputs; ++i) {
                const QColor middle = desk.pixelColor(i * kOutputWidth + kOutputWidth / 2, kOutputHeight / 2);
                if (middle != kPictureColour || desk.pixelColor(i * kOutputWidth + 4, 4) != kBackgroundColour)
                    return false;
            }
            return true;
        };
        // Polling screenshots are not kept. Once the check passes, a second grim run takes the
        // screenshot that is kept.
        if (!WaitUntil([&] { return showing(Desktop(false)); }, kPatientMs))
            return false;
        Desktop(true);
        return true;
    }

    std::unique_ptr<HeadlessCompositor> compositor_;
    QString waylandSocket_;
};

TEST_F(WaylandShow, CoversBothOutputsWithoutTouchingXAndEndsOnAKeyOnTheSecond)
{
    // The decoy is given to the show as its DISPLAY. The show is expected to draw on Wayland
    // without connecting to it.
    const XServerDecoy xwayland;
    ASSERT_FALSE(xwayland.Display().isEmpty());
    QProcess* show = StartOnWayland({"/s"}, xwayland.Display());
    ASSERT_TRUE(OutputsShowPictures(2));
    // Focus moves to the second output, so the key reaches the window on that output rather than
    // on the first.
    ASSERT_TRUE(Tool("swaymsg", {"focus", "output", "HEADLESS-2"}));
    ASSERT_TRUE(PressKey("a"));
    EXPECT_TRUE(Ends(show));
    EXPECT_FALSE(xwayland.Knocked()) << "the show opened an X connection";
    // After the show has ended, the test knocks once on each address to prove that an X connection
    // would have been noticed.
    for (bool abstract : {false, true}) {  // and the decoy does notice one
        xwayland.Knock(abstract);
        EXPECT_TRUE(xwayland.Knocked());
    }
}

TEST_F(WaylandShow, AnOutputAddedDuringTheShowIsCoveredAndSigtermEndsIt)
{
    QProcess* show = StartOnWayland({"/s"});
    ASSERT_TRUE(OutputsShowPictures(2));
    // create_output adds a third headless output, and OutputsShowPictures(3) looks for it from x =
    // 1600 onward.
    ASSERT_TRUE(Tool("swaymsg", {"create_output"}));
    EXPECT_TRUE(OutputsShowPictures(3));
    ::kill(static_cast<pid_t>(show->processId()), SIGTERM);
    EXPECT_TRUE(Ends(show));
}

TEST_F(WaylandShow, APreviewInsideAWindowIsRefusedInOneLineAndTheDialogRuns)
{
    const QString output = dir_.filePath("preview.txt");
    // The preview's output goes to a file, which must hold the one-line refusal once the process
    // ends.
    QProcess* preview = StartOnWayland({"/p", "1234"}, {}, output);
    EXPECT_TRUE(Ends(preview));
    QFile file(output);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("needs an X11 session"));

    QProcess* dialog = StartOnWayland({});
    // The trailing comma stops a shorter pid from matching a longer one. For example, "pid": 123,
    // does not match 1234.
    const QByteArray ownWindow = "\"pid\": " + QByteArray::number(dialog->processId()) + ",";
    EXPECT_TRUE(WaitUntil([&] {
        QByteArray tree;
        return Tool("swaymsg", {"-t", "get_tree"}, &tree) && tree.contains(ownWindow);
    }, kPatientMs));
    QThread::msleep(500);  // drawn by now
    Desktop(true);
    // The dialog must still be up before Escape is pressed, so its ending is due to the key and
    // not to an exit of its own.
    ASSERT_TRUE(StillRunning(dialog, 300));
    ASSERT_TRUE(PressKey("Escape"));
    EXPECT_TRUE(Ends(dialog));
}

}  // namespace
