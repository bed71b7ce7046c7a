#include <gtest/gtest.h>

#include "frame_test_support.h"
#include "platform/random.h"
#include "transition/frame_renderer.h"
#include "transition/style_families.h"

namespace imagesaver::transition {

namespace {

using namespace frame_test;

QImage RenderStyle(int style, const QImage& outgoing, const QImage& incoming, int p)
{
    QImage screen(outgoing.size(), QImage::Format_RGB888);
    screen.fill(Qt::black);
    FrameJob job(outgoing, incoming, screen);
    job.progress = p;
    job.style = style;
    job.step = 4;
    RenderFrame(job);
    return screen;
}

// Every region and pixel style starts on the outgoing frame and ends on the
// incoming one, forward at odd and even sizes, with the random styles on a
// fixed seed.
TEST(RegionAndPixelFrames, EveryStyleRunsFromTheOldToTheNewFrame)
{
    for (auto [w, h] : {std::pair{37, 23}, {24, 40}}) {
        const QImage outgoing = TaggedFrame(w, h, kOutgoingTag), incoming = TaggedFrame(w, h, kIncomingTag);
        platform::SeedRandom(77);
        for (int style = 58; style <= kMaxStyle; ++style) {
            SCOPED_TRACE(testing::Message() << "style " << style << " " << w << "x" << h);
            EXPECT_TRUE(SameFrame(RenderStyle(style, outgoing, incoming, 0), outgoing));
            EXPECT_TRUE(SameFrame(RenderStyle(style, outgoing, incoming, 100), incoming));
        }
    }
}

// Between the ends a region style shows each pixel of one frame or the other
// at its own place, and some of both.
TEST(RegionAndPixelFrames, RegionStylesMixTheTwoFramesPixelForPixel)
{
    const int w = 61, h = 45;
    const QImage outgoing = TaggedFrame(w, h, kOutgoingTag), incoming = TaggedFrame(w, h, kIncomingTag);
    platform::SeedRandom(78);
    for (int style = 58; style <= kMaxStyle; ++style) {
        if (!IsRegionStyle(style))
            continue;
        SCOPED_TRACE(style);
        const QImage frame = RenderStyle(style, outgoing, incoming, 60);
        int fresh = 0, stale = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const Origin o = OriginOf(frame, x, y);
                ASSERT_TRUE(o.x == x && o.y == y && o.tag != -1) << x << "," << y;
                (o.tag == kIncomingTag ? fresh : stale)++;
            }
        EXPECT_GT(fresh, 0);
        EXPECT_GT(stale, 0);
    }
}

} // namespace

}  // namespace imagesaver::transition
