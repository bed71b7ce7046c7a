// The show end to end: the real program on the X server that wraps the suite.
#include "show_e2e_fixture.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>
#pragma GCC diagnostic pop

namespace {

using namespace show_e2e;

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
    EXPECT_TRUE(Ends(second));
    EXPECT_EQ(show->state(), QProcess::Running);

    // Motion is no exit input by default.
    XdoTool({"mousemove", "100", "100"});
    XdoTool({"mousemove", "300", "200"});
    QThread::msleep(500);
    EXPECT_EQ(show->state(), QProcess::Running);

    XdoTool({"key", "a"});
    EXPECT_TRUE(Ends(show));
    EXPECT_EQ(show->exitCode(), 0);
}

TEST_F(ShowEndToEnd, AClickEndsTheShowByDefault)
{
    QProcess* show = Start({"/s"});
    ASSERT_TRUE(FindWindow("Screen Show"));
    ASSERT_TRUE(ShowsPicture());
    XdoTool({"mousemove", "400", "300"});
    XdoTool({"click", "1"});
    EXPECT_TRUE(Ends(show));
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
    EXPECT_TRUE(Ends(show));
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
    // up), enough of them in any two-second period of the motion timer. One
    // xdotool run paces a batch of them, so a slow start of the tool on a
    // loaded machine cannot space them out; the motion goes on until the show
    // ends (a state the process object learns of only when asked to wait) or
    // a patient wait runs out.
    QElapsedTimer moving;
    moving.start();
    while (show->state() == QProcess::Running && !show->waitForFinished(10) && moving.elapsed() < kPatientMs) {
        QStringList batch;
        for (int i = 0; i < 24; ++i)
            batch << "mousemove" << QString::number(100 + 15 * i) << QString::number(100 + 10 * i) << "sleep" << "0.05";
        XdoTool(batch);
    }
    EXPECT_TRUE(Ends(show));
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
    EXPECT_TRUE(Ends(show));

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
    EXPECT_TRUE(Ends(show));
    EXPECT_TRUE(XdoTool({"search", "--name", "^Information$"}).isEmpty());
}

TEST_F(ShowEndToEnd, PreviewDrawsInsideTheHostAndEndsWithIt)
{
    const Window host = CreateHostWindow(QSize(320, 240));
    QProcess* preview = Start({"/p", QString::number(host)});
    ASSERT_TRUE(WaitUntil([&] { return !Children(host).empty(); }, kPatientMs));
    const Window child = Children(host).front();
    EXPECT_EQ(WindowSize(child), QSize(320, 240));
    // The 640 x 480 picture is shrunk to fit: red in the middle of the host.
    EXPECT_TRUE(WaitUntil([&] {
        const QImage image = Grab(host, QRect(0, 0, 320, 240));
        return !image.isNull() && image.pixelColor(160, 120) == kPictureColour;
    }, kPatientMs));
    // Keys and clicks over the preview do nothing.
    XdoTool({"mousemove", "210", "180"});
    XdoTool({"click", "1"});
    XdoTool({"key", "a"});
    EXPECT_TRUE(StillRunning(preview, 800));

    // It follows the host's size.
    XResizeWindow(display_, host, 400, 300);
    XSync(display_, False);
    EXPECT_TRUE(WaitUntil([&] { return WindowSize(child) == QSize(400, 300); }, kPatientMs));

    DestroyHostWindow(host);
    EXPECT_TRUE(Ends(preview));
}

TEST_F(ShowEndToEnd, PreviewOfAMissingWindowAndPasswordChangeEndQuietly)
{
    QProcess* preview = Start({"/p", "123456789"});
    EXPECT_TRUE(Ends(preview));
    QProcess* change = Start({"/a", "1234"});
    EXPECT_TRUE(Ends(change));
}

TEST_F(ShowEndToEnd, XScreenSaverWindowGetsTheShowAndSigtermEndsIt)
{
    // On a screen scaled by 2 the window still covers the host exactly.
    struct Case { QStringList arguments; bool environment; QString scale; };
    for (const Case& c : {Case{{"-root"}, true, "1"}, Case{{"--window-id", "HOST"}, false, "1"},
                          Case{{"-root"}, true, "2"}}) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        // Wider than the picture's 4:3, so the background shows at the sides.
        const Window host = CreateHostWindow(QSize(420, 270));
        const QString id = QStringLiteral("0x%1").arg(host, 0, 16);
        QStringList arguments = c.arguments;
        arguments.replaceInStrings("HOST", id);
        QStringList environment{"QT_SCALE_FACTOR=" + c.scale};
        if (c.environment)
            environment << "XSCREENSAVER_WINDOW=" + id;
        QProcess* show = Start(arguments, environment);
        ASSERT_TRUE(WaitUntil([&] { return !Children(host).empty(); }, kPatientMs));
        EXPECT_TRUE(WaitUntil([&] { return WindowSize(Children(host).front()) == QSize(420, 270); }, kPatientMs));
        EXPECT_TRUE(WaitUntil([&] {
            const QImage image = Grab(host, QRect(0, 0, 420, 270));
            return !image.isNull() && image.pixelColor(210, 135) == kPictureColour
                   && image.pixelColor(3, 3) == kBackgroundColour;
        }, kPatientMs));
        // The host owns input: a key or a click ends nothing.
        XdoTool({"mousemove", "230", "190"});
        XdoTool({"click", "1"});
        XdoTool({"key", "a"});
        EXPECT_TRUE(StillRunning(show, 800));
        EXPECT_TRUE(XdoTool({"search", "--name", "^Information$"}).isEmpty());

        ::kill(static_cast<pid_t>(show->processId()), SIGTERM);
        EXPECT_TRUE(Ends(show));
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
    ASSERT_TRUE(WaitUntil([&] { return !Children(first).empty(); }, kPatientMs));
    QProcess* showTwo = Start({"-root"}, environment(second));
    ASSERT_TRUE(WaitUntil([&] { return !Children(second).empty(); }, kPatientMs));
    EXPECT_TRUE(WaitUntil([&] {
        const QImage image = Grab(second, QRect(0, 0, 200, 150));
        return !image.isNull() && image.pixelColor(100, 75) == kPictureColour;
    }, kPatientMs));

    QProcess* again = Start({"-root"}, environment(second));
    EXPECT_TRUE(Ends(again));
    QProcess* plain = Start({"/s"});
    EXPECT_TRUE(Ends(plain));

    EXPECT_TRUE(StillRunning(showOne, 200));
    EXPECT_TRUE(StillRunning(showTwo, 200));
    for (QProcess* show : {showOne, showTwo}) {
        ::kill(static_cast<pid_t>(show->processId()), SIGTERM);
        EXPECT_TRUE(Ends(show));
        EXPECT_EQ(show->exitCode(), 0);
    }
    DestroyHostWindow(first);
    DestroyHostWindow(second);
}

TEST_F(ShowEndToEnd, XScreenSaverModeEndsWhenItsWindowIsDestroyed)
{
    const Window host = CreateHostWindow(QSize(200, 150));
    QProcess* show = Start({"-root"}, {QStringLiteral("XSCREENSAVER_WINDOW=%1").arg(host)});
    ASSERT_TRUE(WaitUntil([&] { return !Children(host).empty(); }, kPatientMs));
    DestroyHostWindow(host);
    EXPECT_TRUE(Ends(show));
    EXPECT_EQ(show->exitStatus(), QProcess::NormalExit);
}

}  // namespace

// A caption made from a photo's own metadata is drawn at the foot of the
// screen of a saver that placed none, light and outlined.
TEST_F(ShowEndToEnd, ACaptionFromThePhotosOwnMetadataIsDrawnAtTheFoot)
{
    const QString photo = dir_.filePath("photo.png");
    QImage picture(640, 480, QImage::Format_RGB32);
    picture.fill(kPictureColour);
    ASSERT_TRUE(picture.save(photo));
    {
        auto image = Exiv2::ImageFactory::open(photo.toStdString());
        Exiv2::ExifData exif;
        exif["Exif.Photo.DateTimeOriginal"] = "2018:07:14 15:30:12";
        image->setExifData(exif);
        Exiv2::XmpData xmp;
        xmp["Xmp.photoshop.City"] = "Kyoto";
        xmp["Xmp.photoshop.Country"] = "Japan";
        image->setXmpData(xmp);
        image->writeMetadata();
    }
    WriteSettings({}, {photo}, "[Caption]\nFontName=DejaVu Sans\nFontSize=20\nCaptionTemplate={date} \xC2\xB7 {place}\n");
    QProcess* show = Start({"/s"});
    ASSERT_TRUE(ShowsPicture());
    const QSize screen = ScreenSize();
    int light = 0, dark = 0;
    EXPECT_TRUE(WaitUntil([&] {
        const QImage band = Grab(DefaultRootWindow(display_), QRect(0, screen.height() - 60, screen.width(), 60));
        light = dark = 0;
        for (int y = 0; y < band.height(); ++y)
            for (int x = 0; x < band.width(); ++x) {
                const int lightness = band.pixelColor(x, y).lightness();
                light += lightness > 200;
                dark += lightness < 40;
            }
        return light > 200 && dark > 200;
    }, kPatientMs)) << light << " light and " << dark << " dark pixels at the foot";
    show->terminate();
    EXPECT_TRUE(Ends(show));
}

// Each layout as it shows on screen, chosen in the settings file or for one
// run: what the show draws at the left edge (beside a picture that does not
// cover the screen) and in the middle. Portrait pairs are read along the
// middle row: two portraits, the gap between them in the background colour.
TEST_F(ShowEndToEnd, EachLayoutShowsOnScreen)
{
    // A portrait picture, half the picture colour and half green, and the
    // 4:3 red picture, which Fill crops a little to cover a 5:4 screen.
    const QString portrait = dir_.filePath("portrait.png");
    QImage tall(300, 600, QImage::Format_RGB32);
    tall.fill(kPictureColour);
    for (int y = 0; y < tall.height(); ++y)
        for (int x = tall.width() / 2; x < tall.width(); ++x)
            tall.setPixelColor(x, y, QColor(20, 160, 40));
    ASSERT_TRUE(tall.save(portrait));
    // Two portraits of the picture colour alone, for a pair.
    QStringList pair;
    for (const char* name : {"tall-1.png", "tall-2.png"}) {
        QImage plain(300, 600, QImage::Format_RGB32);
        plain.fill(kPictureColour);
        pair << dir_.filePath(name);
        ASSERT_TRUE(plain.save(pair.back()));
    }
    const auto background = [](QColor c) { return c == kBackgroundColour; };
    const auto picture = [](QColor c) { return c == kPictureColour; };
    // The picture colour blurred and darkened: reddish, dimmer, no blue.
    const auto backdrop = [](QColor c) { return c.red() > 50 && c.red() < 190 && c.blue() < 40; };
    struct Case {
        const char* Name;
        QStringList Settings;
        QStringList Arguments;
        QStringList Pictures;
        std::function<bool(QColor)> Edge;
        bool Pair = false;
    };
    const Case cases[] = {
        {"fit", {}, {"/s"}, {}, background},
        {"fit portrait", {"Layout=0"}, {"/s"}, {portrait}, background},
        {"fill", {"Layout=1"}, {"/s"}, {}, picture},
        {"blur", {"Layout=2"}, {"/s"}, {portrait}, backdrop},
        {"blur for one run", {"Layout=1"}, {"--layout", "blur"}, {portrait}, backdrop},
        {"pairs", {"Layout=3"}, {"/s"}, pair, background, true},
        {"pairs for one run", {}, {"--layout", "pairs"}, pair, background, true},
    };
    const QSize screen = ScreenSize();
    const int W = screen.width(), gap = W / 48;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        WriteSettings(c.Settings, c.Pictures);
        QProcess* show = Start(c.Arguments);
        QColor edge, middle;
        QImage row;
        EXPECT_TRUE(WaitUntil([&] {
            if (c.Pair) {
                // One grab of the middle row: both portraits unscaled, the
                // gap between them centred, nothing beyond them.
                row = Grab(DefaultRootWindow(display_), QRect(0, screen.height() / 2, W, 1));
                if (row.isNull())
                    return false;
                const int inner = W / 2 - gap / 2;
                const int outer = W / 2 + (gap + 1) / 2;
                return c.Edge(row.pixelColor(5, 0)) && background(row.pixelColor(W / 2, 0))
                       && picture(row.pixelColor(inner - 10, 0)) && picture(row.pixelColor(inner - 290, 0))
                       && background(row.pixelColor(inner - 320, 0)) && picture(row.pixelColor(outer + 10, 0))
                       && picture(row.pixelColor(outer + 290, 0)) && background(row.pixelColor(outer + 320, 0));
            }
            middle = RootPixel(QPoint(W / 2 - 20, screen.height() / 2));
            edge = RootPixel(QPoint(5, screen.height() / 2));
            return picture(middle) && c.Edge(edge);
        }, kPatientMs)) << "middle " << middle.name().toStdString() << ", edge " << edge.name().toStdString();
        show->terminate();
        EXPECT_TRUE(Ends(show));
    }
}

// Slow motion moves the held picture: once its transition has brought it
// (the first moving frame is recorded), the screen changes again and again
// during the one-minute hold.
TEST_F(ShowEndToEnd, SlowMotionMovesTheHeldPicture)
{
    // A checkerboard larger than the screen: any shift or zoom changes pixels.
    // The hold outlasts every wait, so only the motion can change the screen.
    const QString board = dir_.filePath("board.png");
    QImage squares(1600, 1200, QImage::Format_RGB32);
    for (int y = 0; y < squares.height(); ++y)
        for (int x = 0; x < squares.width(); ++x)
            squares.setPixelColor(x, y, ((x / 40) + (y / 40)) % 2 ? QColor(230, 220, 40) : QColor(20, 40, 180 - y / 10));
    ASSERT_TRUE(squares.save(board));
    const QString record = dir_.filePath("timing.txt");
    QProcess* show = Start({"--pictures", board, "--interval", "600", "--speed", "5", "--motion"},
                           {"IMAGESAVER_TIMING=" + record});
    const auto movingFrames = [&] {
        QFile file(record);
        return file.open(QIODevice::ReadOnly) ? file.readAll().count("motion-frame") : 0;
    };
    ASSERT_TRUE(WaitUntil([&] { return movingFrames() >= 2; }, kPatientMs)) << "no moving frame recorded";
    const QSize screen = ScreenSize();
    const QImage first = Grab(DefaultRootWindow(display_), QRect(QPoint(), screen));
    ASSERT_FALSE(first.isNull());
    EXPECT_TRUE(WaitUntil([&] { return Grab(DefaultRootWindow(display_), QRect(QPoint(), screen), false) != first; }, kPatientMs));
    EXPECT_EQ(show->state(), QProcess::Running);
    show->terminate();
    EXPECT_TRUE(Ends(show));
}

TEST_F(ShowEndToEnd, AShowWithoutPicturesSaysWhyOnScreenAndOnceOnStandardError)
{
    QFile settings(dir_.filePath("TestSaver.002"));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly | QIODevice::Truncate));
    settings.write("[Set]\nImageInterval=1\n[Pictures]\n");
    settings.close();
    const QString log = dir_.filePath("show.log");
    // A home of its own: no XScreenSaver image folder to fall back on.
    ASSERT_TRUE(QDir().mkpath(dir_.filePath("home")));
    // Without the debug log, where the libraries' output goes nowhere.
    QProcess* show = Start({"/s"}, {"HOME=" + dir_.filePath("home"), "IMAGESAVER_DEBUG=0"}, log);
    const auto said = [&] {
        QFile file(log);
        return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
    };
    const QString line = QStringLiteral("No pictures found for TestSaver: run %1 to choose some")
                             .arg(dir_.filePath("TestSaver"));
    ASSERT_TRUE(WaitUntil([&] { return said().contains(line); }, kPatientMs)) << said().toStdString();
    // The line is drawn light on the black background across the middle.
    const QSize screen = ScreenSize();
    EXPECT_TRUE(WaitUntil([&] {
        const QImage band = Grab(DefaultRootWindow(display_), QRect(0, screen.height() / 2 - 20, screen.width(), 40));
        for (int y = 0; y < band.height(); ++y)
            for (int x = 0; x < band.width(); ++x)
                if (band.pixelColor(x, y).lightness() > 150)
                    return true;
        return false;
    }, kPatientMs));
    QThread::msleep(2500);  // further steps do not repeat it
    EXPECT_EQ(said().count(line), 1);
    show->terminate();
    EXPECT_TRUE(Ends(show));
}

// The line's advice fits the way the show was started: the user's own saver
// is opened by running the program itself, and a folder given for one run
// is named as typed.
TEST_F(ShowEndToEnd, NothingToShowNamesWhatTheUserTyped)
{
    ASSERT_TRUE(QDir().mkpath(dir_.filePath("home/Empty Album")));
    // Every photo in an album folder of its own.
    ASSERT_TRUE(QDir().mkpath(dir_.filePath("home/Albums/Trip")));
    QFile photo(dir_.filePath("home/Albums/Trip/a.jpg"));
    ASSERT_TRUE(photo.open(QIODevice::WriteOnly));
    photo.close();
    const QString program = dir_.filePath("bin/imagesaver");  // no settings file beside it
    ASSERT_TRUE(QDir().mkpath(dir_.filePath("bin")));
    ASSERT_TRUE(QFile::link(program_, program));
    const struct {
        QStringList Arguments;
        QString Line;
    } cases[] = {
        {{"/s"}, QStringLiteral("No pictures found for imagesaver: run %1 to choose some").arg(program)},
        {{"--pictures", "~/Empty Album"}, QStringLiteral("No pictures found in ~/Empty Album")},
        {{"--pictures", "~/Albums"},
         QStringLiteral("No pictures found in ~/Albums, but its sub-folders hold some: add --subfolders to show them")},
    };
    for (const auto& [arguments, line] : cases) {
        const QString log = dir_.filePath("show.log");
        QFile::remove(log);
        QProcess* show = Start(arguments, {"HOME=" + dir_.filePath("home"), "IMAGESAVER_DEBUG=0"}, log, program);
        const auto said = [&] {
            QFile file(log);
            return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
        };
        EXPECT_TRUE(WaitUntil([&] { return said().startsWith(line + '\n'); }, kPatientMs)) << said().toStdString();
        show->terminate();
        EXPECT_TRUE(Ends(show));
    }
}
