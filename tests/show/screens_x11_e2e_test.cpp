// The show on two monitors of one X server: an Xvfb of its own, wide enough
// for two monitors side by side, which RandR splits in two (-noreset keeps
// the monitors when the last client leaves).
#include "../support/private_x_server.h"
#include "show_e2e_fixture.h"

#include <QProcessEnvironment>

#include <memory>

namespace {

using namespace show_e2e;

constexpr int kMonitorWidth = 1280;
constexpr int kMonitorHeight = 800;

class TwoMonitorsX11 : public ShowEndToEnd {
protected:
    void SetUp() override
    {
        if (!PrivateXServer::Installed() || QStandardPaths::findExecutable("xrandr").isEmpty())
            GTEST_SKIP() << "Xvfb and xrandr are needed";
        savedDisplay_ = qgetenv("DISPLAY");
        server_ = std::make_unique<PrivateXServer>(QStringLiteral("%1x%2x24").arg(2 * kMonitorWidth).arg(kMonitorHeight),
                                                   QStringList{"-noreset"}, 90);
        ASSERT_TRUE(server_->ready) << "no Xvfb of our own";
        qputenv("DISPLAY", server_->name.toLatin1());
        SetMonitor("left", 0);
        SetMonitor("right", kMonitorWidth);
        ShowEndToEnd::SetUp();
    }

    void TearDown() override
    {
        ShowEndToEnd::TearDown();
        display_ = nullptr;
        server_.reset();
        qputenv("DISPLAY", savedDisplay_);
    }

    static void XRandr(const QStringList& arguments)
    {
        QProcess tool;
        tool.start("xrandr", arguments);
        ASSERT_TRUE(tool.waitForFinished(kPatientMs));
        ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    }

    // The first monitor takes the server's one output, further ones none.
    static void SetMonitor(const QString& name, int left, int width = kMonitorWidth)
    {
        XRandr({"--setmonitor", name,
                QStringLiteral("%1/338x%2/211+%3+0").arg(width).arg(kMonitorHeight).arg(left),
                left == 0 ? "screen" : "none"});
    }

    // Waits until the show's timing record (IMAGESAVER_TIMING) holds `event`
    // `times` times or more.
    static bool Recorded(const QString& record, const char* event, int times = 1)
    {
        return WaitUntil([&] {
            QFile file(record);
            return file.open(QIODevice::ReadOnly) && file.readAll().count(event) >= times;
        }, kPatientMs);
    }

    // True when the monitor starting at `left` shows a picture in its middle
    // and the background colour in its corner.
    bool MonitorShowsPicture(int left)
    {
        return WaitUntil([&] {
            const QImage middle = Grab(DefaultRootWindow(display_), QRect(left + kMonitorWidth / 2, kMonitorHeight / 2, 1, 1), false);
            const QImage corner = Grab(DefaultRootWindow(display_), QRect(left + 4, 4, 1, 1), false);
            return !middle.isNull() && !corner.isNull() && middle.pixelColor(0, 0) != kBackgroundColour
                   && middle.pixelColor(0, 0) != Qt::black && corner.pixelColor(0, 0) == kBackgroundColour;
        }, kPatientMs);
    }

    std::vector<Window> ShowWindows()
    {
        const QString ids = XdoTool({"search", "--onlyvisible", "--name", "^Screen Show$"});
        std::vector<Window> windows;
        for (const QString& id : ids.split('\n', Qt::SkipEmptyParts))
            windows.push_back(id.toULong());
        return windows;
    }

    // The whole desktop, kept as the test's screenshot.
    void Screenshot() { Grab(DefaultRootWindow(display_), QRect(0, 0, 2 * kMonitorWidth, kMonitorHeight)); }

    std::unique_ptr<PrivateXServer> server_;
    QByteArray savedDisplay_;
};

TEST_F(TwoMonitorsX11, BothMonitorsShowPicturesAndAClickOnTheSecondEndsTheShowWithOneClosingMessage)
{
    // Two pictures: in list order each monitor starts at a picture of its own.
    QImage green(640, 480, QImage::Format_RGB32);
    green.fill(QColor(30, 200, 40));
    ASSERT_TRUE(green.save(dir_.filePath("green.png")));
    WriteSettings({"RandomImage=0", "ImageInterval=30", "nagText=Goodbye."},
                  {dir_.filePath("red.png"), dir_.filePath("green.png")});
    QProcess* show = Start({"/s"});
    ASSERT_TRUE(MonitorShowsPicture(0));
    ASSERT_TRUE(MonitorShowsPicture(kMonitorWidth));
    Screenshot();
    const std::vector<Window> windows = ShowWindows();
    ASSERT_EQ(windows.size(), 2u);
    for (Window window : windows)
        EXPECT_EQ(WindowSize(window), QSize(kMonitorWidth, kMonitorHeight));
    const QImage desk = Grab(DefaultRootWindow(display_), QRect(0, kMonitorHeight / 2, 2 * kMonitorWidth, 1), false);
    EXPECT_EQ(desk.pixelColor(kMonitorWidth / 2, 0), kPictureColour);
    EXPECT_EQ(desk.pixelColor(kMonitorWidth + kMonitorWidth / 2, 0), QColor(30, 200, 40));

    XdoTool({"mousemove", QString::number(kMonitorWidth + 300), "300"});
    XdoTool({"click", "1"});
    const std::optional<Window> box = FindWindow("Information");
    ASSERT_TRUE(box);
    QThread::msleep(300);  // a second box would be up by now
    EXPECT_EQ(XdoTool({"search", "--onlyvisible", "--name", "^Information$"}).split('\n').size(), 1);
    EXPECT_TRUE(ShowWindows().empty());  // every monitor's show has ended
    XdoTool({"windowfocus", "--sync", QString::number(*box)});
    XdoTool({"key", "Return"});
    EXPECT_TRUE(Ends(show));
}

TEST_F(TwoMonitorsX11, AMonitorAddedDuringTheShowIsCoveredAndARemovedOneDropped)
{
    XRandr({"--delmonitor", "right"});
    QProcess* show = Start({"/s"});
    ASSERT_TRUE(MonitorShowsPicture(0));
    EXPECT_TRUE(WaitUntil([&] { return ShowWindows().size() == 1; }, kPatientMs));

    SetMonitor("right", kMonitorWidth);
    EXPECT_TRUE(MonitorShowsPicture(kMonitorWidth));
    EXPECT_TRUE(WaitUntil([&] { return ShowWindows().size() == 2; }, kPatientMs));
    Screenshot();

    XRandr({"--delmonitor", "right"});
    EXPECT_TRUE(WaitUntil([&] { return ShowWindows().size() == 1; }, kPatientMs));
    EXPECT_TRUE(StillRunning(show, 300));
    XdoTool({"key", "a"});
    EXPECT_TRUE(Ends(show));
}

// Monitors that change while every monitor is in the middle of a 3-second
// transition: the show keeps running and covers exactly what remains.
TEST_F(TwoMonitorsX11, MonitorsChangingTogetherDuringATransitionLeaveTheRestCovered)
{
    struct Change {
        const char* name;
        QStringList xrandr;  // applied in one call, one second into the transition
        std::vector<int> coveredAfter;  // monitors by their left edge
    };
    const int third = 2 * kMonitorWidth / 3;
    const QString geometry = QStringLiteral("%1/225x%2/211+%3+0").arg(third).arg(kMonitorHeight);
    const Change changes[] = {
        {"two removed", {"--delmonitor", "B", "--delmonitor", "C"}, {0}},
        {"one swapped for another", {"--delmonitor", "B", "--setmonitor", "D", geometry.arg(third), "none"}, {0, third, 2 * third}},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        XRandr({"--delmonitor", "right"});
        XRandr({"--delmonitor", "left"});
        SetMonitor("A", 0, third);
        SetMonitor("B", third, third);
        SetMonitor("C", 2 * third, 2 * kMonitorWidth - 2 * third);
        const QString record = dir_.filePath("timing");
        QFile::remove(record);
        // EffectSpeed 5: 100 frames at least 30 ms apart.
        WriteSettings({"EffectSpeed=5", "ImageInterval=30"});
        QProcess* show = Start({"/s"}, {"IMAGESAVER_TIMING=" + record});
        ASSERT_TRUE(Recorded(record, "transition-begin"));
        QThread::msleep(1000);
        XRandr(change.xrandr);
        EXPECT_TRUE(StillRunning(show, 1500));
        const std::size_t windows = change.coveredAfter.size();
        EXPECT_TRUE(WaitUntil([&] { return ShowWindows().size() == windows; }, kPatientMs));
        for (int left : change.coveredAfter) {
            const QPoint middle(left + third / 2, kMonitorHeight / 2);
            EXPECT_TRUE(WaitUntil([&] { return RootPixel(middle) == kPictureColour; }, kPatientMs)) << left;
        }
        QThread::msleep(300);
        EXPECT_EQ(ShowWindows().size(), windows);
        Screenshot();
        XdoTool({"key", "a"});
        EXPECT_TRUE(Ends(show));
        // Back to the two monitors every test starts from.
        for (const char* name : {"A", "B", "C", "D"}) {
            QProcess tool;
            tool.setStandardErrorFile(QProcess::nullDevice());
            tool.start("xrandr", {"--delmonitor", name});  // those that are left
            tool.waitForFinished(kPatientMs);
        }
        SetMonitor("left", 0);
        SetMonitor("right", kMonitorWidth);
    }
}

// At scale 1.5 a monitor whose width or height is not a multiple of 3 pixels
// is a fraction of a logical unit: each window still has exactly its
// monitor's size, and a picture of that size fills it to the last pixel.
TEST_F(TwoMonitorsX11, AtAFractionalScaleEachWindowCoversExactlyItsMonitor)
{
    const QSize left(1366, 799), right(2 * kMonitorWidth - 1366, kMonitorHeight);
    XRandr({"--delmonitor", "right"});
    XRandr({"--delmonitor", "left"});
    XRandr({"--setmonitor", "left", QStringLiteral("%1/360x%2/211+0+0").arg(left.width()).arg(left.height()), "screen"});
    XRandr({"--setmonitor", "right", QStringLiteral("%1/315x%2/211+%3+0").arg(right.width()).arg(right.height()).arg(left.width()),
            "none"});
    const QColor green(30, 200, 40);
    QImage picture(left, QImage::Format_RGB32);
    picture.fill(kPictureColour);
    ASSERT_TRUE(picture.save(dir_.filePath("left.png")));
    picture = QImage(right, QImage::Format_RGB32);
    picture.fill(green);
    ASSERT_TRUE(picture.save(dir_.filePath("right.png")));
    WriteSettings({"RandomImage=0", "ImageInterval=30"}, {dir_.filePath("left.png"), dir_.filePath("right.png")});
    const QString record = dir_.filePath("timing");
    QProcess* show = Start({"/s"}, {"QT_SCALE_FACTOR=1.5", "IMAGESAVER_TIMING=" + record});
    const QPoint edges[][2] = {
        {{left.width() - 1, 400}, {left.width(), 400}},  // the last column of one, the first of the other
        {{600, left.height() - 1}, {600, left.height()}},  // the last row of the shorter monitor, and below it
    };
    EXPECT_TRUE(WaitUntil([&] {
        return RootPixel(edges[0][0]) == kPictureColour && RootPixel(edges[0][1]) == green
               && RootPixel(QPoint(left.width() + right.width() - 1, right.height() - 1)) == green;
    }, kPatientMs));
    // Each monitor's first transition over, its last frame on the screen.
    ASSERT_TRUE(Recorded(record, "transition-end", 2));
    EXPECT_TRUE(WaitUntil([&] {
        return RootPixel(edges[0][0]) == kPictureColour && RootPixel(edges[0][1]) == green
               && RootPixel(edges[1][0]) == kPictureColour && RootPixel(edges[1][1]) != kPictureColour;
    }, kPatientMs));
    Screenshot();
    EXPECT_EQ(RootPixel(edges[0][0]), kPictureColour);
    EXPECT_EQ(RootPixel(edges[0][1]), green);
    EXPECT_EQ(RootPixel(edges[1][0]), kPictureColour);
    EXPECT_NE(RootPixel(edges[1][1]), kPictureColour);
    std::vector<QSize> sizes;
    for (Window window : ShowWindows())
        sizes.push_back(WindowSize(window));
    std::sort(sizes.begin(), sizes.end(), [](QSize a, QSize b) { return a.width() < b.width(); });
    EXPECT_EQ(sizes, (std::vector<QSize>{right, left}));
    XdoTool({"key", "a"});
    EXPECT_TRUE(Ends(show));
}

TEST_F(TwoMonitorsX11, OnAHiDpiScreenAPictureIsShownPixelForPixel)
{
    // A 64x64 checkerboard of single pixels, scaled by 2 for the screen: it
    // must still alternate at every device pixel and span 64 of them.
    constexpr int kSide = 64;
    QImage board(kSide, kSide, QImage::Format_RGB32);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            board.setPixelColor(x, y, (x + y) % 2 ? Qt::white : kPictureColour);
    ASSERT_TRUE(board.save(dir_.filePath("board.png")));
    WriteSettings({"ImageInterval=30"}, {dir_.filePath("board.png")});
    const QString record = dir_.filePath("timing");
    QProcess* show = Start({"/s"}, {"QT_SCALE_FACTOR=2", "IMAGESAVER_TIMING=" + record});
    const int middleX = kMonitorWidth / 2, middleY = kMonitorHeight / 2;
    const auto isBoard = [](QColor c) { return c == Qt::white || c == kPictureColour; };
    QImage row;
    ASSERT_TRUE(WaitUntil([&] {
        row = Grab(DefaultRootWindow(display_), QRect(0, middleY, kMonitorWidth, 2), false);
        return !row.isNull() && isBoard(row.pixelColor(middleX - kSide / 2, 0))
               && isBoard(row.pixelColor(middleX + kSide / 2 - 1, 1));
    }, kPatientMs));
    // Both monitors' first transitions over, their last frames on the screen.
    ASSERT_TRUE(Recorded(record, "transition-end", 2));
    int span = 0;
    EXPECT_TRUE(WaitUntil([&] {
        row = Grab(DefaultRootWindow(display_), QRect(0, middleY, kMonitorWidth, 2), false);
        span = 0;
        for (int x = 0; !row.isNull() && x < kMonitorWidth; ++x)
            span += isBoard(row.pixelColor(x, 0)) ? 1 : 0;
        return span == kSide;
    }, kPatientMs)) << span;
    row = Grab(DefaultRootWindow(display_), QRect(0, middleY, kMonitorWidth, 2));
    Screenshot();
    for (int x = middleX - kSide / 2; x < middleX + kSide / 2 - 1; ++x) {
        ASSERT_TRUE(isBoard(row.pixelColor(x, 0))) << x;
        ASSERT_NE(row.pixelColor(x, 0), row.pixelColor(x + 1, 0)) << x;
        ASSERT_NE(row.pixelColor(x, 0), row.pixelColor(x, 1)) << x;
    }
    XdoTool({"key", "a"});
    EXPECT_TRUE(Ends(show));
}

}  // namespace
