// Transitions drawn straight into the window's buffer, on a real X server:
// there the buffer is shared memory that reaches the screen only where it is
// sent, so what the window shows after each frame is read back from the
// server. Nothing here waits for a moment: each wait is for a state, with a
// generous limit.
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

#include "frame_test_support.h"
#include "widget_test_support.h"
#include "transition/prismscreen.h"
#include "transition/transition_steps.h"

namespace imagesaver::transition {

using namespace frame_test;
using namespace widget_test;

namespace {

// A widget over the picture that covers it whole.
class Block : public QWidget {
public:
    explicit Block(QWidget* parent) : QWidget(parent)
    {
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, Qt::white);
        setPalette(p);
    }
};

// A mark over the picture that lets it show through, as the show's are: a
// translucent rounded plate with antialiased edges and text, at an opacity
// of its own that it may change while it is shown.
class Plate : public QWidget {
public:
    explicit Plate(QWidget* parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_NoSystemBackground);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }
    void SetOpacity(qreal opacity)
    {
        opacity_ = opacity;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(opacity_);
        QPainterPath plate;
        plate.addRoundedRect(QRectF(rect()), 7.5, 7.5);
        painter.fillPath(plate, QColor(0, 0, 0, 150));
        painter.setPen(Qt::white);
        painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("12:05 f/2.8"));
    }

private:
    qreal opacity_ = 0.9;
};

// A window whose whole client area is the control, on the X server.
struct Screen {
    explicit Screen(QSize size, QPoint at = QPoint(0, 0))
    {
        window.setGeometry(QRect(at, size));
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
    // Whatever Qt has yet to paint is painted and sent.
    static void Settle()
    {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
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

// Translucent widgets over the picture are painted again over each frame in
// the same buffer: the control goes on drawing there, and the window shows
// exactly what a window painting the same frame the usual way shows, whether
// the widget was there from the start or comes, fades, moves partly off the
// picture and goes mid-way.
TEST(WindowBuffer, TranslucentWidgetsOverTheFrameArePaintedAgainOverEachFrame)
{
    // A wipe, moving copies, random blocks, a cross-fade.
    for (const int style : {5, 30, 127, 118}) {
        for (const bool fromStart : {true, false}) {
            SCOPED_TRACE(testing::Message() << "style " << style << (fromStart ? ", shown from the start" : ""));
            Screen s({120, 90});
            // Beside it, a control that is in no transition shows each of its
            // frames, painted the usual way.
            Screen reference({120, 90}, {200, 0});
            Plate plate(&s.window), referencePlate(&reference.window);
            const auto both = [&](const std::function<void(Plate&)>& change) {
                change(plate);
                change(referencePlate);
            };
            both([](Plate& p) { p.setGeometry(20, 15, 60, 40); });
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&s.window));
            ASSERT_TRUE(reference.Start(5, TaggedFrame(100, 80, kOutgoingTag)));
            reference.control.StopTransition();
            if (fromStart) {
                both([](Plate& p) { p.show(); });
                Screen::Settle();
            }
            ASSERT_TRUE(s.Start(style, TaggedFrame(100, 80, kIncomingTag)));
            for (int progress = 10; progress <= 90; progress += 10) {
                if (progress == 30 && !fromStart)
                    both([](Plate& p) { p.show(); });
                if (progress == 50)
                    both([](Plate& p) { p.SetOpacity(0.4); });
                if (progress == 60)  // partly over the background beside the picture
                    both([](Plate& p) { p.setGeometry(50, 40, 70, 45); });
                if (progress == 80)
                    both([](Plate& p) { p.hide(); });
                s.control.SetProgress(progress);
                ASSERT_TRUE(reference.control.ShowMovingFrame(s.control.ScreenBuffer()));
                Screen::Settle();
                ASSERT_TRUE(s.control.DrawsInWindowBuffer()) << "at " << progress;
                ASSERT_EQ(DifferingPixels(s.Shown(), reference.Shown()), 0) << "at " << progress;
            }
            s.control.StopTransition();
        }
    }
}

// A widget that covers the picture shown over it mid-transition: the
// control goes on with a frame of its own, and the window keeps showing
// each frame around the widget and, once it goes, without it.
TEST(WindowBuffer, AnOpaqueWidgetShownOverTheFrameMidTransitionNeverHidesOrKeepsAFrame)
{
    for (const int style : {5, 30, 127, 118}) {
        SCOPED_TRACE(style);
        Screen s({120, 90});
        Block block(&s.window);
        block.setGeometry(20, 15, 60, 40);
        block.hide();
        ASSERT_TRUE(s.Start(style, TaggedFrame(100, 80, kOutgoingTag)));
        for (int progress = 10; progress <= 100; progress += 10) {
            if (progress == 40)
                block.show();
            if (progress == 70) {
                // What it covered is painted again at once, not at Qt's next update.
                block.hide();
                s.window.repaint(block.geometry());
            }
            s.control.SetProgress(progress);
            ASSERT_EQ(s.control.DrawsInWindowBuffer(), progress < 40) << "at " << progress;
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
