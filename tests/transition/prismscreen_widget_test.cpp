// The display control with a real event loop on the offscreen platform.
// Nothing here depends on how fast the machine is: waits poll for a condition
// and only give up after a generous limit.
#include "transition/prismscreen.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QScreen>
#include <QThread>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

#include "frame_test_support.h"
#include "widget_test_support.h"
#include "transition/transition_steps.h"

namespace imagesaver::transition {

using namespace frame_test;
using namespace widget_test;

namespace {

QImage Solid(int w, int h, QColor color)
{
    QImage image(w, h, QImage::Format_RGB888);
    image.fill(color);
    return image;
}

// A control with a recorder of the progress values it renders.
struct Recorder {
    explicit Recorder(bool threaded)
    {
        control = std::make_unique<TPrismscreen>();
        control->SetThreaded(threaded);
        control->SetDelay(1);
        control->SetStyle(5);
        control->OnProgress = [this](TCustomPrismscreen* sender) { frames.push_back(sender->Progress()); };
        control->OnComplete = [this](TCustomPrismscreen*) { ++completions; };
    }
    // Runs one transition to `picture` and waits for its end.
    void Run(const QImage& picture)
    {
        frames.clear();
        const int before = completions;
        control->SetPicture(picture);
        control->StartTransition();
        ASSERT_TRUE(WaitUntil([&] { return completions > before; }));
        ASSERT_FALSE(control->InTransition());
    }
    std::unique_ptr<TPrismscreen> control;
    std::vector<int> frames;
    int completions = 0;
};

std::vector<int> Range(int from, int to, int by)
{
    std::vector<int> values;
    for (int v = from; by > 0 ? v <= to : v >= to; v += by)
        values.push_back(v);
    return values;
}

class DriverSequence : public testing::TestWithParam<bool> {};

}  // namespace

TEST(Prismscreen, PropertiesStartWithTheirDefaults)
{
    TPrismscreen c;
    EXPECT_EQ(c.Style(), 101);
    EXPECT_EQ(c.Step(), 4);
    EXPECT_EQ(c.Delay(), 30);
    EXPECT_EQ(c.BgMode(), bmTiled);
    EXPECT_TRUE(c.AutoSize());
    EXPECT_TRUE(c.Threaded());
    EXPECT_EQ(c.ThreadPriority(), tpNormal);
    EXPECT_FALSE(c.Manual() || c.Reverse() || c.Center() || c.Stretch() || c.StretchFine());
    EXPECT_EQ(c.size(), QSize(100, 100));
    EXPECT_TRUE(c.ScreenBuffer().isNull());
    EXPECT_EQ(c.Progress(), 0);
    EXPECT_TRUE(c.testAttribute(Qt::WA_OpaquePaintEvent));

    for (auto [set, read] : {std::pair{0, 1}, {1, 1}, {57, 57}, {100, 100}, {250, 100}, {65535, 100}}) {
        c.SetStep(set);
        EXPECT_EQ(c.Step(), read) << set;
    }
}

TEST(Prismscreen, PictureChangesAutoSizeAndNotify)
{
    TPrismscreen c;
    int changes = 0;
    c.OnChange = [&](TCustomPrismscreen* sender) {
        EXPECT_EQ(sender, &c);
        EXPECT_EQ(sender->size(), QSize(64, 48)) << "auto-size runs before OnChange";
        ++changes;
    };
    c.SetPicture(Solid(64, 48, Qt::blue));
    EXPECT_EQ(changes, 1);

    QWidget parent;
    parent.resize(300, 200);
    parent.show();
    TPrismscreen aligned(&parent);
    aligned.SetAlign(alClient);
    aligned.SetPicture(Solid(64, 48, Qt::blue));
    EXPECT_EQ(aligned.size(), QSize(300, 200)) << "an aligned control keeps its parent's size";
    parent.resize(320, 240);
    EXPECT_EQ(aligned.size(), QSize(320, 240));
}

TEST_P(DriverSequence, RendersTheStepsOfEachDirection)
{
    Recorder r(GetParam());
    const QImage a = TaggedFrame(40, 30, kOutgoingTag), b = TaggedFrame(40, 30, kIncomingTag);

    // A new control is at 0 already: the first frame is at Step.
    r.Run(a);
    EXPECT_EQ(r.frames, Range(4, 100, 4));
    EXPECT_EQ(r.completions, 1);
    EXPECT_TRUE(SameFrame(r.control->ScreenBuffer(), a));

    // From 100, a forward transition renders 0 while preparing.
    r.control->SetStep(6);
    r.Run(b);
    std::vector<int> expected = Range(0, 96, 6);
    expected.push_back(100);
    EXPECT_EQ(r.frames, expected);
    EXPECT_TRUE(SameFrame(r.control->ScreenBuffer(), b));

    // Reverse from 100: 94, 88, ..., 4, then 0.
    r.control->SetReverse(true);
    r.Run(a);
    expected = Range(94, 4, -6);
    expected.push_back(0);
    EXPECT_EQ(r.frames, expected);
    EXPECT_EQ(r.frames.size(), 17u);
    EXPECT_TRUE(SameFrame(r.control->ScreenBuffer(), a)) << "a reversed transition ends on the new picture";

    // Step 100 finishes after one frame (forward from 0).
    r.control->SetReverse(false);
    r.control->SetStep(100);
    r.Run(b);
    EXPECT_EQ(r.frames, (std::vector<int>{100}));
    EXPECT_EQ(r.completions, 4);
}

TEST_P(DriverSequence, StyleZeroCutsInOneStepUnlessTheApplicationDraws)
{
    Recorder r(GetParam());
    r.control->SetStyle(0);
    r.Run(Solid(20, 10, Qt::blue));
    EXPECT_EQ(r.frames, (std::vector<int>{100}));
    EXPECT_TRUE(SameFrame(r.control->ScreenBuffer(), Solid(20, 10, Qt::blue)));

    int drawn = 0;
    r.control->OnCustomDraw = [&](TCustomPrismscreen*, const QImage&, QImage&) { ++drawn; };
    r.control->SetStep(25);
    r.Run(Solid(20, 10, Qt::green));
    EXPECT_EQ(r.frames, (std::vector<int>{0, 25, 50, 75, 100}));
    EXPECT_EQ(drawn, 5) << "every frame is the application's (the last one is then covered)";
    EXPECT_TRUE(SameFrame(r.control->ScreenBuffer(), Solid(20, 10, Qt::green)));
}

// Whether a reversed transition starts from 100 (after a forward one) or from
// 0 (after a reversed one, where a cut renders its only frame while
// preparing), its last frame is the new picture, with nothing of the old one
// left by copies a style makes at 0.
TEST(Prismscreen, EveryReversedTransitionEndsOnExactlyTheNewPicture)
{
    for (const QSize size : {QSize(37, 23), QSize(23, 37)})
        for (int style = 0; style <= 127; ++style) {
            Recorder r(false);
            r.control->SetDelay(0);
            r.control->SetStyle(style);
            r.control->SetStep(45);
            r.Run(TaggedFrame(size.width(), size.height(), 40));
            r.control->SetReverse(true);
            for (const int tag : {kOutgoingTag, kIncomingTag}) {
                const QImage picture = TaggedFrame(size.width(), size.height(), tag);
                const int from = r.control->Progress();
                r.Run(picture);
                ASSERT_TRUE(SameFrame(r.control->ScreenBuffer(), picture))
                    << "style " << style << " at " << size.width() << "x" << size.height() << ", reversed from "
                    << from;
            }
        }
}

INSTANTIATE_TEST_SUITE_P(Modes, DriverSequence, testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Threaded" : "Loop"; });

TEST(Prismscreen, StartIsIgnoredWithoutPictureAndDuringATransition)
{
    Recorder r(true);
    r.control->StartTransition();
    EXPECT_FALSE(r.control->InTransition());

    r.control->SetDelay(60000);  // the worker sleeps after its first step
    r.control->SetPicture(Solid(20, 10, Qt::blue));
    r.control->StartTransition();
    ASSERT_TRUE(WaitUntil([&] { return !r.frames.empty(); }));
    r.control->StartTransition();
    r.control->StopTransition();
    EXPECT_EQ(r.frames, (std::vector<int>{4}));
}

TEST(Prismscreen, StopLeavesThePartialFrameWithoutCompletion)
{
    for (bool threaded : {true, false}) {
        Recorder r(threaded);
        r.control->StopTransition();  // idle: nothing
        r.control->SetPicture(Solid(40, 30, Qt::blue));
        r.control->SetDelay(60000);
        if (!threaded)  // the loop only returns when stopped from inside
            r.control->OnProgress = [&](TCustomPrismscreen* sender) {
                r.frames.push_back(sender->Progress());
                sender->StopTransition();
            };
        r.control->StartTransition();
        ASSERT_TRUE(WaitUntil([&] { return !r.frames.empty(); }));
        r.control->StopTransition();
        EXPECT_FALSE(r.control->InTransition());
        EXPECT_EQ(r.completions, 0);
        EXPECT_EQ(r.frames, (std::vector<int>{4}));
        // Style 5 at 4 on 40 wide: 2 columns of the new picture.
        const QImage& shown = r.control->ScreenBuffer();
        EXPECT_EQ(shown.pixelColor(1, 5), QColor(Qt::blue));
        EXPECT_NE(shown.pixelColor(2, 5), QColor(Qt::blue));
    }
}

// Callers treat a stop as a plain call (a screen change halts a monitor's show
// in the middle of walking its windows): nothing queued may run inside it,
// also while the worker waits for its next step to be run.
TEST(Prismscreen, StopRunsNoQueuedEventsAndDoesNotWaitForTheMainThread)
{
    Recorder r(true);
    r.control->SetPicture(Solid(40, 30, Qt::blue));
    r.control->StartTransition();
    ASSERT_TRUE(WaitUntil([&] { return !r.frames.empty(); }));
    QThread::msleep(50);  // the worker has asked for its next step by now
    bool ranInside = false;
    QMetaObject::invokeMethod(qApp, [&] { ranInside = true; }, Qt::QueuedConnection);
    const std::vector<int> before = r.frames;
    r.control->StopTransition();
    EXPECT_FALSE(ranInside);
    EXPECT_FALSE(r.control->InTransition());
    EXPECT_EQ(r.frames, before);
    QCoreApplication::processEvents();
    EXPECT_TRUE(ranInside);
    EXPECT_EQ(r.frames, before);
    EXPECT_EQ(r.completions, 0);

    // A new transition right away gets a worker of its own and completes.
    r.Run(Solid(40, 30, Qt::red));
    EXPECT_EQ(r.completions, 1);
}

TEST(Prismscreen, ManualModeHandsProgressToTheApplicationAndResumes)
{
    for (bool threaded : {true, false}) {
        Recorder r(threaded);
        r.control->SetManual(true);
        r.control->SetPicture(TaggedFrame(40, 30, kIncomingTag));
        r.control->StartTransition();
        EXPECT_TRUE(r.control->InTransition());
        EXPECT_EQ(r.control->Progress(), 0);
        EXPECT_TRUE(r.frames.empty());

        r.control->SetProgress(50);
        EXPECT_EQ(r.frames, (std::vector<int>{50}));
        EXPECT_EQ(OriginOf(r.control->ScreenBuffer(), 19, 3).tag, kIncomingTag);
        EXPECT_NE(OriginOf(r.control->ScreenBuffer(), 20, 3).tag, kIncomingTag);
        r.control->SetProgress(100);  // reaching the end does not end a manual transition
        r.control->SetProgress(50);
        QCoreApplication::processEvents();
        EXPECT_TRUE(r.control->InTransition());
        EXPECT_EQ(r.completions, 0);

        r.frames.clear();
        r.control->SetManual(false);
        ASSERT_TRUE(WaitUntil([&] { return r.completions == 1; }));
        std::vector<int> expected = Range(54, 98, 4);
        expected.push_back(100);
        EXPECT_EQ(r.frames, expected);
    }
}

TEST(Prismscreen, SwitchingManualOnPausesARunningTransition)
{
    Recorder r(true);
    r.control->SetPicture(Solid(40, 30, Qt::blue));
    r.control->SetDelay(60000);
    r.control->StartTransition();
    ASSERT_TRUE(WaitUntil([&] { return !r.frames.empty(); }));
    r.control->SetManual(true);
    // Switched off again at once, before the old worker has even noticed:
    // only one worker may step from here on.
    r.control->SetManual(false);
    r.control->SetDelay(1);
    ASSERT_TRUE(WaitUntil([&] { return r.completions == 1; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(r.frames.front(), 4);
    EXPECT_EQ(r.frames.back(), 100);
    EXPECT_TRUE(std::is_sorted(r.frames.begin(), r.frames.end()));
    EXPECT_EQ(std::adjacent_find(r.frames.begin(), r.frames.end()), r.frames.end());
    EXPECT_EQ(r.completions, 1);
}

TEST(Prismscreen, ChangingManualWhileIdleResetsProgress)
{
    TPrismscreen c;
    c.SetReverse(true);
    c.SetManual(true);
    EXPECT_EQ(c.Progress(), 100);
    c.SetReverse(false);
    c.SetManual(false);
    EXPECT_EQ(c.Progress(), 0);
}

TEST(Prismscreen, TransitionStartsFromWhatIsOnScreenWhereThePictureAppears)
{
    TPrismscreen c;
    c.SetAlign(alNone);
    c.SetAutoSize(false);
    c.resize(200, 100);
    c.SetColor(Qt::red);
    c.SetCenter(true);
    c.SetThreaded(false);
    c.SetStep(100);
    c.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&c));
    c.SetPicture(Solid(200, 100, Qt::blue));
    c.StartTransition();
    ASSERT_FALSE(c.InTransition());

    QImage outgoing;
    c.OnBeforeNewFrame = [&](TCustomPrismscreen*, const QImage&, QImage& screen) { outgoing = screen.copy(); };
    c.SetPicture(Solid(100, 50, Qt::green));
    c.StartTransition();
    EXPECT_TRUE(SameFrame(outgoing, Solid(100, 50, Qt::blue)));
    EXPECT_EQ(c.DisplayRect(), (FrameRect{50, 25, 150, 75}));
    // The larger picture's border gives way to the background, so the next
    // transition starts from that and the smaller picture.
    EXPECT_EQ(c.PaintBuffer().pixelColor(10, 10), QColor(Qt::red));
    c.SetPicture(Solid(200, 100, Qt::yellow));
    c.StartTransition();
    QImage expected = Solid(200, 100, Qt::red);
    QPainter(&expected).fillRect(50, 25, 100, 50, Qt::green);
    EXPECT_TRUE(SameFrame(outgoing, expected));

    // After ClearScreen the next transition starts from the background.
    c.ClearScreen();
    EXPECT_TRUE(c.ScreenBuffer().isNull());
    c.SetPicture(Solid(120, 60, Qt::blue));
    c.StartTransition();
    EXPECT_TRUE(SameFrame(outgoing, Solid(120, 60, Qt::red)));

    // A repaint shows the frame over Color.
    c.repaint();
    EXPECT_EQ(c.PaintBuffer().pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(c.PaintBuffer().pixelColor(100, 50), QColor(Qt::blue));
}

// A transition that ends on its picture shows that picture itself rather
// than a copy of it, and the next transition takes it over as its snapshot;
// a handler that drew on the frames keeps what it drew. Either way the next
// transition starts from exactly what is on screen.
TEST(Prismscreen, TheEndFrameIsThePictureItselfUnlessAHandlerDrewOnIt)
{
    Recorder r(false);
    r.Run(Solid(40, 30, Qt::blue));
    EXPECT_EQ(r.control->ScreenBuffer().cacheKey(), r.control->Picture().cacheKey());

    r.control->OnAfterNewFrame = [](TCustomPrismscreen*, const QImage&, QImage& screen) {
        screen.setPixelColor(0, 0, Qt::white);
    };
    r.Run(Solid(40, 30, Qt::red));
    EXPECT_NE(r.control->ScreenBuffer().cacheKey(), r.control->Picture().cacheKey());
    EXPECT_EQ(r.control->ScreenBuffer().pixelColor(0, 0), QColor(Qt::white));
    EXPECT_EQ(r.control->Picture().pixelColor(0, 0), QColor(Qt::red));

    r.control->OnAfterNewFrame = nullptr;
    r.control->SetStyle(118);
    r.control->SetManual(true);
    r.control->SetPicture(Solid(40, 30, Qt::green));
    r.control->StartTransition();
    EXPECT_EQ(r.control->ScreenBuffer().pixelColor(0, 0), QColor(Qt::white));
    r.control->SetProgress(50);
    EXPECT_EQ(r.control->ScreenBuffer().pixelColor(0, 0), QColor(127, 254, 127));
    EXPECT_EQ(r.control->ScreenBuffer().pixelColor(5, 5), QColor(127, 127, 0));
    r.control->SetManual(false);
    ASSERT_TRUE(WaitUntil([&] { return !r.control->InTransition(); }));
    EXPECT_TRUE(SameFrame(r.control->ScreenBuffer(), Solid(40, 30, Qt::green)));

    // Taken over as the snapshot of a transition to a picture of the same
    // size, the shared picture is not changed by the frames drawn over it.
    const QImage green = r.control->Picture();
    r.control->SetStyle(5);
    r.control->SetManual(true);
    r.control->SetPicture(Solid(40, 30, Qt::yellow));
    r.control->StartTransition();
    r.control->SetProgress(50);
    EXPECT_EQ(r.control->ScreenBuffer().pixelColor(5, 5), QColor(Qt::yellow));
    EXPECT_EQ(r.control->ScreenBuffer().pixelColor(30, 5), QColor(Qt::green));
    EXPECT_TRUE(SameFrame(green, Solid(40, 30, Qt::green)));
    r.control->StopTransition();
}

// The frame is painted straight from ScreenBuffer onto the window's surface;
// what reaches the window must match the composition in PaintBuffer, also for
// a control that does not sit at the window's origin, and a widget stacked
// above the control (a notice) must stay whole.
TEST(Prismscreen, TheWindowShowsThePaintBufferWherePaintedDirectly)
{
    QWidget window;
    window.resize(260, 150);
    TPrismscreen c(&window);
    c.SetAutoSize(false);
    c.setGeometry(30, 20, 200, 100);
    c.SetColor(Qt::red);
    c.SetCenter(true);
    c.SetStyle(5);
    c.SetManual(true);
    QWidget notice(&window);
    notice.setGeometry(90, 50, 40, 30);
    notice.setAutoFillBackground(true);
    notice.setPalette(QPalette(Qt::cyan));
    notice.raise();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const auto shown = [&] {
        return window.screen()->grabWindow(window.winId()).toImage().copy(c.geometry()).convertToFormat(
            QImage::Format_RGB32);
    };
    const auto expected = [&] {
        QImage composed = c.PaintBuffer().convertToFormat(QImage::Format_RGB32);
        QPainter(&composed).fillRect(notice.geometry().translated(-c.pos()), Qt::cyan);
        return composed;
    };
    for (const QImage& picture : {TaggedFrame(150, 70, kOutgoingTag), TaggedFrame(120, 90, kIncomingTag)}) {
        c.SetPicture(picture);
        c.StartTransition();
        for (const int progress : {50, 30, 70, 100}) {  // a wipe: later frames repaint only what changed
            c.SetProgress(progress);
            EXPECT_EQ(shown(), expected()) << progress;
        }
        c.StopTransition();
    }
    EXPECT_EQ(c.PaintBuffer().pixelColor(100, 50), TaggedFrame(120, 90, kIncomingTag).pixelColor(60, 45));
}

// What the window shows after each frame, painted only where frames changed
// (and PaintBuffer, brought up to date lazily), must be what a full repaint
// shows: also with Stretch, when the picture size changes between
// transitions and the snapshot is resampled to the new size.
TEST(Prismscreen, EachFrameOnTheWindowEqualsAFullRepaint)
{
    struct Case {
        const char* name;
        bool stretch;
        QSize client;
        std::vector<QSize> pictures;
        std::vector<int> styles;
    };
    std::vector<int> everyStyle;
    for (int style = 0; style <= 127; ++style)
        everyStyle.push_back(style);
    const Case cases[] = {
        {"stretched, smaller picture", true, {500, 380}, {{320, 240}, {64, 48}}, {110, 30, 5}},
        {"every style, centred", false, {40, 30}, {{23, 17}, {31, 13}, {23, 17}}, everyStyle},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        QWidget window;
        window.resize(k.client);
        TPrismscreen c(&window);
        c.SetAutoSize(false);
        c.setGeometry(QRect(QPoint(), k.client));
        c.SetColor(Qt::red);
        c.SetCenter(true);
        c.SetStretch(k.stretch);
        c.SetStep(20);
        c.SetManual(true);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        const auto shown = [&] {
            return window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
        };
        int tag = 10;
        for (const int style : k.styles) {
            c.SetStyle(style);
            for (const QSize picture : k.pictures) {
                c.SetPicture(TaggedFrame(picture.width(), picture.height(), tag));
                tag = tag % 200 + 30;
                c.SetReverse(tag % 60 == 0);
                c.StartTransition();
                // Unstretched, each frame is drawn straight into the window's buffer.
                ASSERT_EQ(c.DrawsInWindowBuffer(), !k.stretch) << "style " << style;
                for (int progress = c.Progress(); c.InTransition() && !TransitionEnded(progress, c.Reverse());) {
                    progress = NextStepProgress(progress, c.Step(), c.Reverse());
                    c.SetProgress(progress);
                    const QImage incremental = shown();
                    const QImage lazy = c.PaintBuffer().convertToFormat(QImage::Format_RGB32);
                    c.repaint();
                    const QImage full = shown();
                    ASSERT_EQ(DifferingPixels(incremental, full), 0) << "style " << style << " at " << progress;
                    ASSERT_EQ(DifferingPixels(lazy, full), 0) << "style " << style << " at " << progress;
                }
                c.StopTransition();
            }
        }
    }
}

TEST(Prismscreen, ClearScreenDuringATransitionDoesNothing)
{
    Recorder r(true);
    r.control->SetPicture(Solid(20, 10, Qt::blue));
    r.control->SetManual(true);
    r.control->StartTransition();
    r.control->SetProgress(50);
    r.control->ClearScreen();
    EXPECT_FALSE(r.control->ScreenBuffer().isNull());
    r.control->StopTransition();
    r.control->ClearScreen();
    EXPECT_TRUE(r.control->ScreenBuffer().isNull());
}

TEST(Prismscreen, DestroyingARunningControlEndsItsWorkerQuietly)
{
    Recorder r(true);
    r.control->SetPicture(Solid(40, 30, Qt::blue));
    r.control->StartTransition();
    ASSERT_TRUE(WaitUntil([&] { return !r.frames.empty(); }));
    r.control.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(r.completions, 0);
}

}  // namespace imagesaver::transition
