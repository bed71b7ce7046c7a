// The real program on a real X server (the suite runs under Xvfb): a saver
// folder is made in a temporary folder with a link to the built program
// named after the saver, and the show is driven with xdotool.
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <csignal>
#include <functional>
#include <optional>
#include <vector>

namespace {

const QColor kPictureColour(200, 30, 40);
const QColor kBackgroundColour(0, 0, 255);  // stored as 0x00BBGGRR = 0xFF0000

bool WaitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    QElapsedTimer waited;
    waited.start();
    while (!condition()) {
        if (waited.elapsed() > timeoutMs)
            return false;
        QThread::msleep(50);
    }
    return true;
}

int IgnoreXErrors(Display*, XErrorEvent*)
{
    return 0;
}

class ShowEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        display_ = XOpenDisplay(nullptr);
        if (display_ == nullptr)
            GTEST_SKIP() << "no X display";
        XSetErrorHandler(IgnoreXErrors);
        ASSERT_TRUE(dir_.isValid());
        program_ = QStringLiteral(IMAGESAVER_BINARY_DIR "/bin/imagesaver");
        ASSERT_TRUE(QFileInfo::exists(program_)) << program_.toStdString();
        ASSERT_TRUE(QDir().mkpath(dir_.filePath("run")));
        QFile::setPermissions(dir_.filePath("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        ASSERT_TRUE(QDir().mkpath(dir_.filePath("config")));

        QImage picture(640, 480, QImage::Format_RGB32);
        picture.fill(kPictureColour);
        ASSERT_TRUE(picture.save(dir_.filePath("red.png")));
        ASSERT_TRUE(QFile::link(program_, dir_.filePath("TestSaver")));
        WriteSettings({});
    }

    void TearDown() override
    {
        for (QProcess* process : processes_) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(5000);
            }
            delete process;
        }
        for (Window window : windows_)
            XDestroyWindow(display_, window);
        if (display_ != nullptr)
            XCloseDisplay(display_);
    }

    // The saver's settings file; `extra` lines go to section "Set".
    void WriteSettings(const QStringList& extra)
    {
        QFile file(dir_.filePath("TestSaver.002"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QByteArray text = "[Set]\nImageInterval=1\nEffectSpeed=1\nBackgroundColor=16711680\nPlayMusic=0\n";
        for (const QString& line : extra)
            text += line.toUtf8() + '\n';
        text += "[Pictures]\n" + dir_.filePath("red.png").toUtf8() + "=1\n";
        file.write(text);
    }

    QProcess* Start(const QStringList& arguments, const QStringList& extraEnvironment = {})
    {
        auto* process = new QProcess;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_RUNTIME_DIR", dir_.filePath("run"));
        environment.insert("XDG_CONFIG_HOME", dir_.filePath("config"));
        environment.insert("IMAGESAVER_DEBUG", "1");
        environment.remove("QT_QPA_PLATFORM");
        for (const QString& entry : extraEnvironment)
            environment.insert(entry.section('=', 0, 0), entry.section('=', 1));
        process->setProcessEnvironment(environment);
        process->setProcessChannelMode(QProcess::ForwardedChannels);
        process->start(dir_.filePath("TestSaver"), arguments);
        EXPECT_TRUE(process->waitForStarted(5000));
        processes_.push_back(process);
        return process;
    }

    // True when the process ended by itself in time, cleanly (exit code 0,
    // no crash: under the sanitizers a finding aborts the program).
    static bool Ends(QProcess* process, int timeoutMs)
    {
        if (process->state() != QProcess::NotRunning && !process->waitForFinished(timeoutMs))
            return false;
        EXPECT_EQ(process->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process->exitCode(), 0);
        return true;
    }

    // True when the process is still running after `ms`; otherwise says how
    // it ended.
    static ::testing::AssertionResult StillRunning(QProcess* process, int ms)
    {
        if (!process->waitForFinished(ms) && process->state() == QProcess::Running)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "ended: exit code " << process->exitCode()
                                             << (process->exitStatus() == QProcess::CrashExit ? " (crashed)" : "");
    }

    // xdotool's output (empty on failure).
    static QString XdoTool(const QStringList& arguments)
    {
        QProcess tool;
        tool.start("xdotool", arguments);
        tool.waitForFinished(10000);
        return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
    }

    std::optional<Window> FindWindow(const QString& title)
    {
        std::optional<Window> found;
        WaitUntil([&] {
            const QString ids = XdoTool({"search", "--onlyvisible", "--name", "^" + title + "$"});
            if (ids.isEmpty())
                return false;
            found = ids.split('\n').front().toULong();
            return true;
        }, 10000);
        return found;
    }

    QImage Grab(Window window, QRect area)
    {
        XImage* image = XGetImage(display_, window, area.x(), area.y(), area.width(), area.height(), AllPlanes, ZPixmap);
        if (image == nullptr)
            return QImage();
        QImage result(area.size(), QImage::Format_RGB32);
        for (int y = 0; y < area.height(); ++y)
            for (int x = 0; x < area.width(); ++x)
                result.setPixel(x, y, 0xFF000000u | static_cast<QRgb>(XGetPixel(image, x, y)));
        XDestroyImage(image);
        const QByteArray folder = qgetenv("IMAGESAVER_SCREENSHOT_DIR");
        if (!folder.isEmpty()) {
            const QString name = QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
            result.save(QDir(QString::fromLocal8Bit(folder)).filePath(QStringLiteral("%1-%2.png").arg(name).arg(++shots_)));
        }
        return result;
    }

    QSize ScreenSize() const
    {
        return QSize(DisplayWidth(display_, DefaultScreen(display_)), DisplayHeight(display_, DefaultScreen(display_)));
    }

    QColor RootPixel(QPoint point)
    {
        const QImage image = Grab(DefaultRootWindow(display_), QRect(point, QSize(1, 1)));
        return image.isNull() ? QColor() : image.pixelColor(0, 0);
    }

    // Waits until the whole screen shows the picture in its middle and the
    // background colour in its corner.
    bool ShowsPicture()
    {
        const QSize screen = ScreenSize();
        return WaitUntil([&] {
            return RootPixel(QPoint(screen.width() / 2, screen.height() / 2)) == kPictureColour
                   && RootPixel(QPoint(5, 5)) == kBackgroundColour;
        }, 15000);
    }

    Window CreateHostWindow(QSize size)
    {
        const int screen = DefaultScreen(display_);
        const Window window = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 50, 60, size.width(),
                                                  size.height(), 0, 0, WhitePixel(display_, screen));
        XStoreName(display_, window, "Host");
        XMapWindow(display_, window);
        XSync(display_, False);
        windows_.push_back(window);
        return window;
    }

    void DestroyHostWindow(Window window)
    {
        XDestroyWindow(display_, window);
        XSync(display_, False);
        std::erase(windows_, window);
    }

    std::vector<Window> Children(Window window)
    {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        std::vector<Window> result;
        if (XQueryTree(display_, window, &root, &parent, &children, &count) != 0 && children != nullptr) {
            result.assign(children, children + count);
            XFree(children);
        }
        return result;
    }

    QSize WindowSize(Window window)
    {
        XWindowAttributes attributes = {};
        if (XGetWindowAttributes(display_, window, &attributes) == 0)
            return QSize();
        return QSize(attributes.width, attributes.height);
    }

    bool HasState(Window window, const char* name)
    {
        const Atom wanted = XInternAtom(display_, name, False);
        Atom type = None;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;
        bool found = false;
        if (XGetWindowProperty(display_, window, XInternAtom(display_, "_NET_WM_STATE", False), 0, 64, False,
                               XA_ATOM, &type, &format, &count, &remaining, &data) == Success && data != nullptr) {
            const Atom* atoms = reinterpret_cast<const Atom*>(data);
            for (unsigned long i = 0; i < count; ++i)
                found = found || atoms[i] == wanted;
            XFree(data);
        }
        return found;
    }

    Display* display_ = nullptr;
    QTemporaryDir dir_;
    QString program_;
    std::vector<QProcess*> processes_;
    std::vector<Window> windows_;
    int shots_ = 0;
};

TEST_F(ShowEndToEnd, CoversTheScreenShowsThePictureAndEndsOnAKey)
{
    QProcess* show = Start({"/s"});
    const std::optional<Window> window = FindWindow("Screen Show");
    ASSERT_TRUE(window);
    EXPECT_EQ(WindowSize(*window), ScreenSize());
    EXPECT_TRUE(HasState(*window, "_NET_WM_STATE_SKIP_TASKBAR"));  // no task-bar button
    EXPECT_TRUE(HasState(*window, "_NET_WM_STATE_ABOVE"));
    EXPECT_TRUE(ShowsPicture());
    EXPECT_EQ(show->state(), QProcess::Running);

    // A second instance ends at once, whatever its mode.
    QProcess* second = Start({"/s"});
    EXPECT_TRUE(Ends(second, 5000));
    EXPECT_EQ(show->state(), QProcess::Running);

    // Motion is no exit input by default.
    XdoTool({"mousemove", "100", "100"});
    XdoTool({"mousemove", "300", "200"});
    QThread::msleep(500);
    EXPECT_EQ(show->state(), QProcess::Running);

    XdoTool({"key", "a"});
    EXPECT_TRUE(Ends(show, 10000));
    EXPECT_EQ(show->exitCode(), 0);
}

TEST_F(ShowEndToEnd, AClickEndsTheShowByDefault)
{
    QProcess* show = Start({"/s"});
    ASSERT_TRUE(FindWindow("Screen Show"));
    ASSERT_TRUE(ShowsPicture());
    XdoTool({"mousemove", "400", "300"});
    XdoTool({"click", "1"});
    EXPECT_TRUE(Ends(show, 10000));
}

TEST_F(ShowEndToEnd, OnlyEscapeEndsTheShowWhenOnlyEscKeyExitIsSet)
{
    WriteSettings({"OnlyEscKeyExit=1"});
    QProcess* show = Start({"/s"});
    ASSERT_TRUE(FindWindow("Screen Show"));
    ASSERT_TRUE(ShowsPicture());
    XdoTool({"mousemove", "400", "300"});
    XdoTool({"click", "1"});
    XdoTool({"key", "a"});
    XdoTool({"key", "Return"});
    EXPECT_TRUE(StillRunning(show, 1500));
    XdoTool({"key", "Escape"});
    EXPECT_TRUE(Ends(show, 10000));
}

TEST_F(ShowEndToEnd, SteadyMotionEndsTheShowWhenMouseMoveIsSetButAJiggleDoesNot)
{
    WriteSettings({"MouseMove=1"});
    QProcess* show = Start({"/s"});
    ASSERT_TRUE(FindWindow("Screen Show"));
    ASSERT_TRUE(ShowsPicture());
    for (int i = 0; i < 3; ++i)
        XdoTool({"mousemove", QString::number(300 + 20 * i), "300"});
    EXPECT_TRUE(StillRunning(show, 500));
    // Steady motion: events 50 ms apart (Qt merges motion events that queue
    // up), enough of them in any two-second period of the motion timer.
    for (int i = 0; i < 24 && show->state() == QProcess::Running; ++i) {
        XdoTool({"mousemove", QString::number(100 + 15 * i), QString::number(100 + 10 * i)});
        QThread::msleep(50);
    }
    EXPECT_TRUE(Ends(show, 10000));
}

TEST_F(ShowEndToEnd, ClosingMessageWaitsForOkAndTheFormerWindowIsActivatedAgain)
{
    WriteSettings({"nagText=First line.$$Second line."});
    // Stand in for a window manager: name an active window, and watch for
    // the request to activate it again.
    const Window previous = CreateHostWindow(QSize(100, 80));
    const Atom activeAtom = XInternAtom(display_, "_NET_ACTIVE_WINDOW", False);
    const Window root = DefaultRootWindow(display_);
    const unsigned long value = previous;
    XChangeProperty(display_, root, activeAtom, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&value), 1);
    XSelectInput(display_, root, SubstructureNotifyMask);
    XSync(display_, False);

    QProcess* show = Start({"/s"});
    ASSERT_TRUE(FindWindow("Screen Show"));
    ASSERT_TRUE(ShowsPicture());
    XdoTool({"key", "space"});
    const std::optional<Window> box = FindWindow("Information");
    ASSERT_TRUE(box);
    EXPECT_EQ(show->state(), QProcess::Running);
    // Without a window manager the box gets the keyboard by focus alone.
    XdoTool({"windowfocus", "--sync", QString::number(*box)});
    XdoTool({"key", "Return"});
    EXPECT_TRUE(Ends(show, 10000));

    bool asked = false;
    while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        if (event.type == ClientMessage && event.xclient.message_type == activeAtom
            && event.xclient.window == previous)
            asked = true;
    }
    EXPECT_TRUE(asked);
    XDeleteProperty(display_, root, activeAtom);
    XSelectInput(display_, root, NoEventMask);
}

TEST_F(ShowEndToEnd, SigtermEndsTheShowWithoutTheClosingMessage)
{
    WriteSettings({"nagText=Not now."});
    QProcess* show = Start({"/s"});
    ASSERT_TRUE(FindWindow("Screen Show"));
    ASSERT_TRUE(ShowsPicture());
    ::kill(static_cast<pid_t>(show->processId()), SIGTERM);
    EXPECT_TRUE(Ends(show, 5000));
    EXPECT_TRUE(XdoTool({"search", "--name", "^Information$"}).isEmpty());
}

TEST_F(ShowEndToEnd, PreviewDrawsInsideTheHostAndEndsWithIt)
{
    const Window host = CreateHostWindow(QSize(320, 240));
    QProcess* preview = Start({"/p", QString::number(host)});
    ASSERT_TRUE(WaitUntil([&] { return !Children(host).empty(); }, 10000));
    const Window child = Children(host).front();
    EXPECT_EQ(WindowSize(child), QSize(320, 240));
    // The 640 x 480 picture is shrunk to fit: red in the middle of the host.
    EXPECT_TRUE(WaitUntil([&] {
        const QImage image = Grab(host, QRect(0, 0, 320, 240));
        return !image.isNull() && image.pixelColor(160, 120) == kPictureColour;
    }, 15000));
    // Keys and clicks over the preview do nothing.
    XdoTool({"mousemove", "210", "180"});
    XdoTool({"click", "1"});
    XdoTool({"key", "a"});
    EXPECT_TRUE(StillRunning(preview, 800));

    // It follows the host's size.
    XResizeWindow(display_, host, 400, 300);
    XSync(display_, False);
    EXPECT_TRUE(WaitUntil([&] { return WindowSize(child) == QSize(400, 300); }, 5000));

    DestroyHostWindow(host);
    EXPECT_TRUE(Ends(preview, 5000));
}

TEST_F(ShowEndToEnd, PreviewOfAMissingWindowAndPasswordChangeEndQuietly)
{
    QProcess* preview = Start({"/p", "123456789"});
    EXPECT_TRUE(Ends(preview, 5000));
    QProcess* change = Start({"/a", "1234"});
    EXPECT_TRUE(Ends(change, 5000));
}

TEST_F(ShowEndToEnd, XScreenSaverWindowGetsTheShowAndSigtermEndsIt)
{
    struct Case { QStringList arguments; bool environment; };
    for (const Case& c : {Case{{"-root"}, true}, Case{{"--window-id", "HOST"}, false}}) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        // Wider than the picture's 4:3, so the background shows at the sides.
        const Window host = CreateHostWindow(QSize(420, 270));
        const QString id = QStringLiteral("0x%1").arg(host, 0, 16);
        QStringList arguments = c.arguments;
        arguments.replaceInStrings("HOST", id);
        QProcess* show = Start(arguments, c.environment ? QStringList{"XSCREENSAVER_WINDOW=" + id} : QStringList{});
        ASSERT_TRUE(WaitUntil([&] { return !Children(host).empty(); }, 10000));
        EXPECT_TRUE(WaitUntil([&] {
            const QImage image = Grab(host, QRect(0, 0, 420, 270));
            return !image.isNull() && image.pixelColor(210, 135) == kPictureColour
                   && image.pixelColor(3, 3) == kBackgroundColour;
        }, 15000));
        // The host owns input: a key or a click ends nothing.
        XdoTool({"mousemove", "230", "190"});
        XdoTool({"click", "1"});
        XdoTool({"key", "a"});
        EXPECT_TRUE(StillRunning(show, 800));
        EXPECT_TRUE(XdoTool({"search", "--name", "^Information$"}).isEmpty());

        ::kill(static_cast<pid_t>(show->processId()), SIGTERM);
        EXPECT_TRUE(Ends(show, 5000));
        EXPECT_EQ(show->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(show->exitCode(), 0);
        DestroyHostWindow(host);
    }
}

TEST_F(ShowEndToEnd, EveryXScreenSaverScreenGetsOneShow)
{
    // XScreenSaver starts one module per screen: each window gets a show, a
    // second start for the same window ends at once, and a plain show started
    // meanwhile ends at once as any second start does.
    const Window first = CreateHostWindow(QSize(200, 150));
    const Window second = CreateHostWindow(QSize(200, 150));
    const auto environment = [](Window w) { return QStringList{QStringLiteral("XSCREENSAVER_WINDOW=%1").arg(w)}; };
    QProcess* showOne = Start({"-root"}, environment(first));
    ASSERT_TRUE(WaitUntil([&] { return !Children(first).empty(); }, 10000));
    QProcess* showTwo = Start({"-root"}, environment(second));
    ASSERT_TRUE(WaitUntil([&] { return !Children(second).empty(); }, 10000));
    EXPECT_TRUE(WaitUntil([&] {
        const QImage image = Grab(second, QRect(0, 0, 200, 150));
        return !image.isNull() && image.pixelColor(100, 75) == kPictureColour;
    }, 15000));

    QProcess* again = Start({"-root"}, environment(second));
    EXPECT_TRUE(Ends(again, 5000));
    QProcess* plain = Start({"/s"});
    EXPECT_TRUE(Ends(plain, 5000));

    EXPECT_TRUE(StillRunning(showOne, 200));
    EXPECT_TRUE(StillRunning(showTwo, 200));
    for (QProcess* show : {showOne, showTwo}) {
        ::kill(static_cast<pid_t>(show->processId()), SIGTERM);
        EXPECT_TRUE(Ends(show, 5000));
        EXPECT_EQ(show->exitCode(), 0);
    }
    DestroyHostWindow(first);
    DestroyHostWindow(second);
}

TEST_F(ShowEndToEnd, XScreenSaverModeEndsWhenItsWindowIsDestroyed)
{
    const Window host = CreateHostWindow(QSize(200, 150));
    QProcess* show = Start({"-root"}, {QStringLiteral("XSCREENSAVER_WINDOW=%1").arg(host)});
    ASSERT_TRUE(WaitUntil([&] { return !Children(host).empty(); }, 10000));
    DestroyHostWindow(host);
    EXPECT_TRUE(Ends(show, 5000));
    EXPECT_EQ(show->exitStatus(), QProcess::NormalExit);
}

}  // namespace
