// Transitions drawn straight into the window's buffer, on a real X server:
// there the buffer is shared memory that reaches the screen only where it is
// sent, so what the window shows after each frame is read back from the
// server. Nothing here waits for a moment: each wait is for a state, with a
// generous limit.
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

#include "frame_test_support.h"
#include "widget_test_support.h"
#include "transition/prismscreen.h"
#include "transition/transition_steps.h"

namespace imagesaver::transition {

using namespace frame_test;
using namespace widget_test;

namespace {

// A notice over the picture that lets it show through.
class Mark : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect().adjusted(3, 3, -3, -3), QColor(255, 255, 255, 120)); }
};

// A window whose whole client area is the control, on the X server.
struct Screen {
    explicit Screen(QSize size)
    {
        window.resize(size);
        control.SetAutoSize(false);
        control.setGeometry(QRect(QPoint(), size));
        control.SetColor(Qt::red);
        control.SetCenter(true);
        control.SetStep(10);
        control.SetManual(true);
        window.show();
    }
    // What the server shows of the window.
    QImage Shown() const
    {
        return window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    }
    // Each frame on the server equals a full repaint of the window.
    testing::AssertionResult SameAsFullRepaint()
    {
        const QImage incremental = Shown();
        window.repaint();
        const int differing = DifferingPixels(incremental, Shown());
        if (differing != 0)
            return testing::AssertionFailure() << differing << " pixels differ from a full repaint";
        return testing::AssertionSuccess();
    }
    // Starts a transition of `style` to `picture`, drawn in the buffer.
    testing::AssertionResult Start(int style, const QImage& picture)
    {
        if (!QTest::qWaitForWindowExposed(&window))
            return testing::AssertionFailure() << "the window never showed";
        control.SetStyle(style);
        control.SetPicture(picture);
        control.StartTransition();
        if (!control.DrawsInWindowBuffer())
            return testing::AssertionFailure() << "the frames are not drawn in the window's buffer";
        return testing::AssertionSuccess();
    }
    // The frame the control holds, against the server's pixels of it.
    int FrameDiffersFromScreen(const QImage& shown)
    {
        return DifferingPixels(control.ScreenBuffer().convertToFormat(QImage::Format_RGB32), shown.copy(kFrameArea));
    }
    static constexpr QRect kFrameArea{10, 5, 100, 80};  // a 100 x 80 picture centred
    QWidget window;
    TPrismscreen control{&window};
};

}  // namespace

// A widget shown over the picture mid-transition is painted into the same
// buffer: the control goes on with a frame of its own, and the window keeps
// showing each frame under the widget and, once it goes, without it.
TEST(WindowBuffer, AWidgetShownOverTheFrameMidTransitionNeverHidesOrKeepsAFrame)
{
    // A wipe, moving copies, random blocks, a cross-fade.
    for (const int style : {5, 30, 127, 118}) {
        SCOPED_TRACE(style);
        Screen s({120, 90});
        Mark mark(&s.window);
        mark.setGeometry(20, 15, 60, 40);
        ASSERT_TRUE(s.Start(style, TaggedFrame(100, 80, kOutgoingTag)));
        for (int progress = 10; progress <= 100; progress += 10) {
            if (progress == 40) {
                mark.show();
                ASSERT_TRUE(WaitUntil([&] { return !s.control.DrawsInWindowBuffer(); }));
            }
            if (progress == 70) {
                // What it covered is painted again at once, not at Qt's next update.
                mark.hide();
                s.window.repaint(mark.geometry());
            }
            s.control.SetProgress(progress);
            ASSERT_TRUE(s.SameAsFullRepaint()) << "at " << progress;
        }
        s.control.StopTransition();
    }
}

// The window's buffer made again mid-transition (the window grew) holds none
// of the frames: the frame at the current progress is drawn again whole, and
// the later frames follow it. A stop, or a read of the frame, gives the frame
// on screen.
TEST(WindowBuffer, ANewBufferMidTransitionShowsTheFrameAtItsProgress)
{
    for (const int style : {5, 30, 127, 118}) {
        SCOPED_TRACE(style);
        Screen s({120, 90});
        ASSERT_TRUE(s.Start(style, TaggedFrame(100, 80, kIncomingTag)));
        for (int progress = 10; progress < 60; progress += 10) {
            s.control.SetProgress(progress);
            ASSERT_EQ(s.FrameDiffersFromScreen(s.Shown()), 0) << "the frame read at " << progress;
        }
        s.window.resize(200, 150);
        ASSERT_TRUE(WaitUntil([&] { return !s.control.DrawsInWindowBuffer(); }));
        ASSERT_TRUE(s.SameAsFullRepaint());
        for (const int progress : {60, 70}) {
            s.control.SetProgress(progress);
            ASSERT_TRUE(s.SameAsFullRepaint()) << "at " << progress;
        }
        s.control.StopTransition();
        EXPECT_EQ(s.FrameDiffersFromScreen(s.Shown()), 0);
    }
}

// Stopped mid-way, the frame the window shows is kept as the control's own.
TEST(WindowBuffer, AStopMidTransitionKeepsTheFrameOnScreen)
{
    for (const int style : {5, 30, 127, 118}) {
        SCOPED_TRACE(style);
        Screen s({120, 90});
        ASSERT_TRUE(s.Start(style, TaggedFrame(100, 80, kIncomingTag)));
        for (const int progress : {20, 50})
            s.control.SetProgress(progress);
        const QImage shown = s.Shown();
        s.control.StopTransition();
        EXPECT_FALSE(s.control.DrawsInWindowBuffer());
        EXPECT_EQ(s.FrameDiffersFromScreen(shown), 0);
        EXPECT_TRUE(s.SameAsFullRepaint());
    }
}

}  // namespace imagesaver::transition
