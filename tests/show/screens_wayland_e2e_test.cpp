// The show on a Wayland desktop: a headless sway of its own with two outputs
// side by side (pixman renderer, no input devices), screenshots by grim, keys
// by wtype's virtual keyboard. sway refuses to run as root, so under root it
// runs as "nobody"; the program itself connects to its socket by path.
#include "show_e2e_fixture.h"

#include <QDirIterator>
#include <QProcessEnvironment>

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using namespace show_e2e;

constexpr int kOutputWidth = 800;
constexpr int kOutputHeight = 600;
constexpr uid_t kNobody = 65534;

// Stands in for an X server at DISPLAY :N and remembers whether anyone
// knocked: a listening socket at the path and at the abstract address Xlib
// and xcb try. Nothing is ever accepted, so a connection stays pending.
class XServerDecoy {
public:
    XServerDecoy()
    {
        if (QDir().mkpath("/tmp/.X11-unix"))
            ::chmod("/tmp/.X11-unix", 01777);
        for (int number = 190; number < 290 && display_.isEmpty(); ++number) {
            const QByteArray path = "/tmp/.X11-unix/X" + QByteArray::number(number);
            if (QFileInfo::exists(QString::fromLatin1(path)))
                continue;
            const int onPath = Listen(path, false);
            const int abstract = Listen(path, true);
            if (onPath < 0 || abstract < 0) {
                Close(onPath), Close(abstract);
                continue;
            }
            sockets_ = {onPath, abstract};
            path_ = path;
            display_ = ":" + QByteArray::number(number);
        }
    }
    ~XServerDecoy()
    {
        for (int socket : sockets_)
            Close(socket);
        if (!path_.isEmpty())
            ::unlink(path_.constData());
    }
    QByteArray Display() const { return display_; }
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
        const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        socklen_t length = 0;
        const sockaddr_un address = Address(path_, abstract, length);
        EXPECT_EQ(::connect(socket, reinterpret_cast<const sockaddr*>(&address), length), 0);
        Close(socket);
    }

private:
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
        for (const char* tool : {"sway", "swaymsg", "grim", "wtype"})
            if (QStandardPaths::findExecutable(tool).isEmpty())
                GTEST_SKIP() << tool << " is needed";
        ASSERT_TRUE(compositorHome_.isValid());
        const QString runtime = compositorHome_.filePath("run");
        ASSERT_TRUE(QDir().mkpath(runtime));
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile config(compositorHome_.filePath("config"));
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        // The third output exists only once a test creates it.
        for (int i = 0; i < 3; ++i)
            config.write(QStringLiteral("output HEADLESS-%1 resolution %2x%3 position %4 0\n")
                             .arg(i + 1).arg(kOutputWidth).arg(kOutputHeight).arg(i * kOutputWidth).toUtf8());
        config.write("xwayland disable\ndefault_border none\n");
        config.close();

        QProcessEnvironment environment;
        environment.insert("PATH", qEnvironmentVariable("PATH"));
        environment.insert("HOME", compositorHome_.path());
        environment.insert("XDG_RUNTIME_DIR", runtime);
        environment.insert("WLR_BACKENDS", "headless");
        environment.insert("WLR_RENDERER", "pixman");
        environment.insert("WLR_HEADLESS_OUTPUTS", "2");
        environment.insert("WLR_LIBINPUT_NO_DEVICES", "1");
        compositor_.setProcessEnvironment(environment);
        compositor_.setProcessChannelMode(QProcess::MergedChannels);
        compositor_.setStandardOutputFile(compositorHome_.filePath("sway.log"));
        const QStringList sway{"sway", "-c", config.fileName()};
        if (::geteuid() == 0) {
            // The compositor's files belong to its user; the test (root)
            // reaches them anyway.
            ASSERT_EQ(::chown(QFile::encodeName(compositorHome_.path()).constData(), kNobody, kNobody), 0);
            ASSERT_EQ(::chown(QFile::encodeName(runtime).constData(), kNobody, kNobody), 0);
            compositor_.start("setpriv", QStringList{"--reuid=65534", "--regid=65534", "--clear-groups"} + sway);
        } else {
            compositor_.start(sway.front(), sway.mid(1));
        }
        ASSERT_TRUE(compositor_.waitForStarted(5000));
        ASSERT_TRUE(WaitUntil([&] {
            waylandSocket_ = FindInRuntime("wayland-*", QStringLiteral(".lock"));
            ipcSocket_ = FindInRuntime("sway-ipc.*.sock");
            return (!waylandSocket_.isEmpty() && !ipcSocket_.isEmpty()) || compositor_.state() != QProcess::Running;
        }, 10000));
        ASSERT_FALSE(waylandSocket_.isEmpty()) << "sway did not start; see " << compositorHome_.filePath("sway.log").toStdString();
        PrepareSaver();
    }

    void TearDown() override
    {
        ShowEndToEnd::TearDown();
        if (compositor_.state() != QProcess::NotRunning) {
            compositor_.terminate();
            if (!compositor_.waitForFinished(5000))
                compositor_.kill(), compositor_.waitForFinished(5000);
        }
    }

    QString FindInRuntime(const QString& pattern, const QString& excludedSuffix = {}) const
    {
        QDirIterator it(compositorHome_.filePath("run"), {pattern}, QDir::System | QDir::Files);
        while (it.hasNext()) {
            const QString path = it.next();
            if (excludedSuffix.isEmpty() || !path.endsWith(excludedSuffix))
                return path;
        }
        return {};
    }

    // The program on the compositor; `x11Display` is the DISPLAY it also sees
    // (XWayland's, as on a desktop), none when empty.
    QProcess* StartOnWayland(const QStringList& arguments, const QByteArray& x11Display = {},
                             const QString& outputFile = {})
    {
        return Start(arguments,
                     {"WAYLAND_DISPLAY=" + waylandSocket_, "DISPLAY=" + QString::fromLatin1(x11Display),
                      "XDG_SESSION_TYPE=wayland"},
                     outputFile);
    }

    // A client tool on the compositor; true when it succeeded.
    bool Tool(const QString& program, const QStringList& arguments, QByteArray* output = nullptr)
    {
        QProcess tool;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("WAYLAND_DISPLAY", waylandSocket_);
        environment.insert("SWAYSOCK", ipcSocket_);
        environment.insert("XDG_RUNTIME_DIR", dir_.filePath("run"));
        environment.remove("DISPLAY");
        tool.setProcessEnvironment(environment);
        tool.start(program, arguments);
        const bool done = tool.waitForFinished(10000) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
        if (output != nullptr)
            *output = tool.readAllStandardOutput();
        return done;
    }

    // A key pressed on the virtual keyboard. wtype's keyboard is new to the
    // seat each time: the pause lets the focused client take it up first.
    bool PressKey(const QString& key) { return Tool("wtype", {"-s", "600", "-k", key}); }

    QImage Desktop(bool keep)
    {
        const QString file = dir_.filePath("desktop.png");
        QFile::remove(file);
        if (!Tool("grim", {file}))
            return QImage();
        const QImage image(file);
        const QByteArray folder = qgetenv("IMAGESAVER_SCREENSHOT_DIR");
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
        if (!WaitUntil([&] { return showing(Desktop(false)); }, 15000))
            return false;
        Desktop(true);
        return true;
    }

    QTemporaryDir compositorHome_{QDir::tempPath() + "/imagesaver-sway-XXXXXX"};
    QProcess compositor_;
    QString waylandSocket_;
    QString ipcSocket_;
};

TEST_F(WaylandShow, CoversBothOutputsWithoutTouchingXAndEndsOnAKeyOnTheSecond)
{
    const XServerDecoy xwayland;
    ASSERT_FALSE(xwayland.Display().isEmpty());
    QProcess* show = StartOnWayland({"/s"}, xwayland.Display());
    ASSERT_TRUE(OutputsShowPictures(2));
    ASSERT_TRUE(Tool("swaymsg", {"focus", "output", "HEADLESS-2"}));
    ASSERT_TRUE(PressKey("a"));
    EXPECT_TRUE(Ends(show, 10000));
    EXPECT_FALSE(xwayland.Knocked()) << "the show opened an X connection";
    for (bool abstract : {false, true}) {  // and the decoy does notice one
        xwayland.Knock(abstract);
        EXPECT_TRUE(xwayland.Knocked());
    }
}

TEST_F(WaylandShow, AnOutputAddedDuringTheShowIsCoveredAndSigtermEndsIt)
{
    QProcess* show = StartOnWayland({"/s"});
    ASSERT_TRUE(OutputsShowPictures(2));
    ASSERT_TRUE(Tool("swaymsg", {"create_output"}));
    EXPECT_TRUE(OutputsShowPictures(3));
    ::kill(static_cast<pid_t>(show->processId()), SIGTERM);
    EXPECT_TRUE(Ends(show, 5000));
}

TEST_F(WaylandShow, APreviewInsideAWindowIsRefusedInOneLineAndTheDialogRuns)
{
    const QString output = dir_.filePath("preview.txt");
    QProcess* preview = StartOnWayland({"/p", "1234"}, {}, output);
    EXPECT_TRUE(Ends(preview, 5000));
    QFile file(output);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("needs an X11 session"));

    QProcess* dialog = StartOnWayland({});
    const QByteArray ownWindow = "\"pid\": " + QByteArray::number(dialog->processId()) + ",";
    EXPECT_TRUE(WaitUntil([&] {
        QByteArray tree;
        return Tool("swaymsg", {"-t", "get_tree"}, &tree) && tree.contains(ownWindow);
    }, 15000));
    QThread::msleep(500);  // drawn by now
    Desktop(true);
    ASSERT_TRUE(StillRunning(dialog, 300));
    ASSERT_TRUE(PressKey("Escape"));
    EXPECT_TRUE(Ends(dialog, 10000));
}

}  // namespace
