#include "transition/frame_renderer.h"

#include <gtest/gtest.h>

#include "frame_test_support.h"
#include "platform/random.h"
#include "transition/rectangle_styles.h"

namespace imagesaver::transition {

using namespace frame_test;

namespace {

struct Frames {
    Frames(int w, int h)
        : outgoing(TaggedFrame(w, h, kOutgoingTag)), incoming(TaggedFrame(w, h, kIncomingTag)),
          screen(w, h, QImage::Format_RGB888)
    {
        screen.fill(Qt::magenta);  // neither picture: shows pixels nobody drew
    }
    FrameOutcome Render(int style, int progress, bool reverse = false, int step = 4)
    {
        FrameJob job(outgoing, incoming, screen);
        job.style = style;
        job.progress = progress;
        job.reverse = reverse;
        job.step = step;
        return RenderFrame(job);
    }
    QImage outgoing, incoming, screen;
};

// Checks every pixel of the frame: columns [from, to) come from the incoming
// picture at the same place, all others from the outgoing picture unchanged.
void ExpectColumnsFromIncoming(const QImage& screen, int from, int to)
{
    for (int y = 0; y < screen.height(); ++y)
        for (int x = 0; x < screen.width(); ++x) {
            const Origin o = OriginOf(screen, x, y);
            const int tag = x >= from && x < to ? kIncomingTag : kOutgoingTag;
            ASSERT_EQ(o.tag, tag) << "pixel " << x << "," << y;
            ASSERT_EQ(o.x, x);
            ASSERT_EQ(o.y, y % 256);
        }
}

}  // namespace

TEST(RenderFrame, EveryStyleShowsExactlyTheIncomingFrameAtTheEnd)
{
    platform::SeedRandom(7);
    // Odd sizes, wide and tall, with and without a handler that needs the
    // full outgoing frame first.
    const QSize sizes[] = {{37, 23}, {23, 37}, {1, 1}};
    for (const QSize size : sizes)
        for (bool withHandler : {false, true})
            for (int style = 0; style <= 127; ++style) {
                Frames f(size.width(), size.height());
                FrameJob job(f.outgoing, f.incoming, f.screen);
                job.style = style;
                job.progress = 100;
                if (withHandler)
                    job.onBeforeNewFrame = [](const QImage&, QImage&) {};
                const FrameOutcome out = RenderFrame(job);
                EXPECT_EQ(out.progress, 100);
                EXPECT_TRUE(SameFrame(f.screen, f.incoming))
                    << "style " << style << " at " << size.width() << "x" << size.height();
            }
}

TEST(RenderFrame, SingleCopyRectangleStylesShowTheOutgoingFrameAtZero)
{
    for (int style = 1; style <= 57; ++style) {
        const RectangleStyleFrame copies = RectangleStyleCopies(style, ComputeFrameGeometry(41, 29, 0, 4));
        if (copies.copyCount != 1 || copies.fold != FoldBand::None)
            continue;
        Frames f(41, 29);
        f.Render(style, 0);
        EXPECT_TRUE(SameFrame(f.screen, f.outgoing)) << "style " << style;
    }
}

TEST(RenderFrame, WipesAndSlidesPlacePixelsExactly)
{
    {
        SCOPED_TRACE("style 5, wipe from the left, at 50");
        Frames f(400, 300);
        f.Render(5, 50);
        ExpectColumnsFromIncoming(f.screen, 0, 200);
    }
    {
        SCOPED_TRACE("style 3, slide in from the right, at 25: left 100 columns at the right edge");
        Frames f(400, 300);
        f.Render(3, 25);
        for (int y = 0; y < 300; y += 7)
            for (int x = 0; x < 400; ++x) {
                const Origin o = OriginOf(f.screen, x, y);
                if (x < 300) {
                    ASSERT_EQ(o.tag, kOutgoingTag);
                    ASSERT_EQ(o.x, x);
                } else {
                    ASSERT_EQ(o.tag, kIncomingTag);
                    ASSERT_EQ(o.x, x - 300);
                }
                ASSERT_EQ(o.y, y % 256);
            }
    }
    {
        SCOPED_TRACE("style 12 at 50 on an odd width: the +1 edges");
        // W = 9: x = MulDiv(9, 50, 100) = 5, hx = 2: columns 0..2 and 6..8.
        Frames f(9, 4);
        f.Render(12, 50);
        for (int x = 0; x < 9; ++x)
            EXPECT_EQ(OriginOf(f.screen, x, 1).tag, (x <= 2 || x >= 6) ? kIncomingTag : kOutgoingTag) << x;
    }
    {
        SCOPED_TRACE("style 12 at 0 still makes its intermediate copy, not the final one");
        Frames f(9, 4);
        f.Render(12, 0);
        for (int x = 0; x < 9; ++x)
            EXPECT_EQ(OriginOf(f.screen, x, 1).tag, x == 0 ? kIncomingTag : kOutgoingTag) << x;
    }
}

TEST(RenderFrame, SqueezesScaleTheWholePictureIntoTheRevealedPart)
{
    // Style 18 (squeeze in from the bottom) at 50 on 40 x 30: rows 15..29
    // hold all 30 rows of the new picture at half height, in order.
    Frames f(40, 30);
    f.Render(18, 50);
    int previous = -1;
    for (int y = 0; y < 30; ++y) {
        const Origin o = OriginOf(f.screen, 5, y);
        if (y < 15) {
            EXPECT_EQ(o.tag, kOutgoingTag);
            continue;
        }
        EXPECT_EQ(o.tag, kIncomingTag);
        EXPECT_EQ(o.x, 5);
        EXPECT_GT(o.y, previous);
        EXPECT_LE(std::abs(o.y - 2 * (y - 15)), 1) << y;
        previous = o.y;
    }
    EXPECT_GE(previous, 28);
}

TEST(RenderFrame, FoldBandShowsTheStripAheadOfTheEdgeReflected)
{
    // Style 14 at 50 on 400 x 300: x = 200, band width W div 10 = 40; the
    // band (200..239) shows the strip 240..279 mirrored.
    Frames f(400, 300);
    const FrameOutcome out = f.Render(14, 50);
    for (int x = 0; x < 200; ++x)
        ASSERT_EQ(OriginOf(f.screen, x, 10).tag, kIncomingTag);
    int previous = 1000;
    for (int x = 200; x < 240; ++x) {
        const Origin o = OriginOf(f.screen, x, 10);
        ASSERT_EQ(o.tag, kIncomingTag) << x;
        EXPECT_GE(o.x, 240);
        EXPECT_LT(o.x, 280);
        EXPECT_LE(o.x, previous) << "reflected: columns run backwards";
        previous = o.x;
    }
    EXPECT_GE(OriginOf(f.screen, 200, 10).x, 277);
    EXPECT_LE(OriginOf(f.screen, 239, 10).x, 242);
    for (int x = 242; x < 400; ++x)
        ASSERT_EQ(OriginOf(f.screen, x, 10).tag, kOutgoingTag) << x;
    // The band's area is scheduled for repaint before the final rectangle.
    ASSERT_EQ(out.invalidated.size(), 2u);
    EXPECT_LE(out.invalidated[0].Left, 200);
    EXPECT_GE(out.invalidated[0].Right, 240);
    EXPECT_EQ(out.invalidated[1], (FrameRect{0, 0, 200, 300}));

    // Style 32 (fold band from the bottom): the band above the edge mirrors
    // the rows above it, upside down.
    Frames v(30, 100);
    v.Render(32, 50);  // tall: y = 50, band height H div 10 = 10: band rows 40..49
    const Origin top = OriginOf(v.screen, 3, 40), bottom = OriginOf(v.screen, 3, 49);
    EXPECT_EQ(top.tag, kIncomingTag);
    EXPECT_EQ(bottom.tag, kIncomingTag);
    EXPECT_GT(top.y, bottom.y);
    EXPECT_GE(bottom.y, 30);
    EXPECT_LT(top.y, 40);
}

TEST(RenderFrame, SmearedStylesStretchTheStripAheadAndConvergeOnThePicture)
{
    {
        SCOPED_TRACE("style 16 at 50: columns 200.. smear the strip 200..219");
        Frames f(400, 300);
        f.Render(16, 50);
        for (int x = 200; x < 400; ++x) {
            const Origin o = OriginOf(f.screen, x, 3);
            ASSERT_EQ(o.tag, kIncomingTag);
            ASSERT_GE(o.x, 200);
            ASSERT_LT(o.x, 220);
        }
    }
    // Near the end the strip reaches beyond the picture; it is cut to the
    // picture, so what is left to smear is the picture itself.
    for (int style : {16, 17, 33, 34}) {
        Frames f(400, 300);
        f.Render(style, 99);
        EXPECT_TRUE(SameFrame(f.screen, f.incoming)) << "style " << style;
    }
}

TEST(RenderFrame, StyleZeroIsACutUnlessTheApplicationDraws)
{
    for (bool reverse : {false, true}) {
        Frames f(20, 10);
        const FrameOutcome out = f.Render(0, 48, reverse);
        EXPECT_EQ(out.progress, reverse ? 0 : 100);
        // The end frame of the direction: a reversed transition ends on its
        // outgoing frame, where the driver has put the new picture.
        EXPECT_TRUE(SameFrame(f.screen, reverse ? f.outgoing : f.incoming));
    }

    Frames f(20, 10);
    FrameJob job(f.outgoing, f.incoming, f.screen);
    job.style = 0;
    job.progress = 48;
    bool sawOutgoing = false;
    job.onCustomDraw = [&](const QImage& picture, QImage& screen) {
        sawOutgoing = SameFrame(screen, f.outgoing);
        EXPECT_EQ(&picture, &f.incoming);
        screen.fill(Qt::yellow);
    };
    const FrameOutcome out = RenderFrame(job);
    EXPECT_TRUE(sawOutgoing);
    EXPECT_EQ(out.progress, 48);
    EXPECT_EQ(f.screen.pixelColor(7, 7), QColor(Qt::yellow)) << "the component draws nothing itself";
}

TEST(RenderFrame, HandlersSeeTheOutgoingAndTheFinishedFrame)
{
    Frames f(40, 30);
    FrameJob job(f.outgoing, f.incoming, f.screen);
    job.style = 5;
    job.progress = 50;
    std::vector<std::string> order;
    job.onBeforeNewFrame = [&](const QImage&, QImage& screen) {
        order.push_back("before");
        EXPECT_TRUE(SameFrame(screen, f.outgoing));
    };
    job.invalidate = [&](const FrameRect&) { order.push_back("invalidate"); };
    job.onAfterNewFrame = [&](const QImage&, QImage& screen) {
        order.push_back("after");
        EXPECT_EQ(OriginOf(screen, 19, 0).tag, kIncomingTag);
        EXPECT_EQ(OriginOf(screen, 20, 0).tag, kOutgoingTag);
    };
    RenderFrame(job);
    EXPECT_EQ(order, (std::vector<std::string>{"before", "invalidate", "after"}));
}

TEST(RenderFrame, StylesOutsideTheRangeLeaveTheOutgoingFrame)
{
    Frames f(20, 10);
    FrameJob job(f.outgoing, f.incoming, f.screen);
    job.style = 128;
    job.progress = 100;
    bool after = false;
    job.onAfterNewFrame = [&](const QImage&, QImage&) { after = true; };
    const FrameOutcome out = RenderFrame(job);
    EXPECT_TRUE(SameFrame(f.screen, f.outgoing));
    EXPECT_TRUE(out.invalidated.empty());
    EXPECT_FALSE(after);
}

TEST(RenderFrame, RegionAndPixelStylesRepaintTheWholePicture)
{
    for (int style : {60, 101, 118, 127}) {
        Frames f(40, 30);
        const FrameOutcome out = f.Render(style, 50);
        ASSERT_FALSE(out.invalidated.empty());
        EXPECT_EQ(out.invalidated.back(), (FrameRect{0, 0, 40, 30})) << style;
    }
}

// The control keeps a memory of the last frame, so frames that show the new
// picture through a region (region styles, plain wipes) only redraw where the
// region changed. Such frames must equal frames built from scratch, and the
// areas they report must hold every pixel that differs from the previous
// frame, whichever way the progress moves (the control then repaints nothing
// else).
TEST(RenderFrame, FramesDrawnFromMemoryMatchFramesBuiltFromScratch)
{
    struct Run {
        bool reverse;
        std::vector<int> progress;
    };
    const Run runs[] = {
        {false, {0, 9, 18, 27, 36, 45, 54, 63, 72, 81, 90, 99, 100}},
        {true, {100, 91, 82, 73, 64, 55, 46, 37, 28, 19, 10, 1, 0}},
        {false, {40, 80, 20, 60, 61, 5}},
    };
    for (const QSize size : {QSize(37, 23), QSize(23, 37)})
        for (const Run& run : runs)
            for (int style = 0; style <= 127; ++style) {
                Frames scratch(size.width(), size.height());
                std::vector<QImage> expected;
                platform::SeedRandom(11);
                for (const int p : run.progress) {
                    scratch.Render(style, p, run.reverse);
                    expected.push_back(scratch.screen.copy());
                }
                Frames kept(size.width(), size.height());
                FrameMemory memory;
                platform::SeedRandom(11);
                for (size_t i = 0; i < run.progress.size(); ++i) {
                    const QImage before = kept.screen.copy();
                    FrameJob job(kept.outgoing, kept.incoming, kept.screen);
                    job.style = style;
                    job.progress = run.progress[i];
                    job.reverse = run.reverse;
                    job.memory = &memory;
                    const FrameOutcome out = RenderFrame(job);
                    ASSERT_TRUE(SameFrame(kept.screen, expected[i]))
                        << "style " << style << " at " << run.progress[i] << ", " << size.width() << "x" << size.height();
                    if (!out.coversAllChanges)
                        continue;
                    for (int y = 0; y < size.height(); ++y)
                        for (int x = 0; x < size.width(); ++x) {
                            if (before.pixel(x, y) == kept.screen.pixel(x, y))
                                continue;
                            bool reported = false;
                            for (const FrameRect& r : out.invalidated)
                                reported = reported || (x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom);
                            ASSERT_TRUE(reported) << "style " << style << " at " << run.progress[i] << ": pixel " << x
                                                  << "," << y << " changed unreported";
                        }
                }
            }
}

}  // namespace imagesaver::transition
