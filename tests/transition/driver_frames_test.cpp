// Every style driven as the display control drives it, each frame drawn over
// the previous one through the frame memory: each frame must equal the one
// built from scratch, and every pixel that changed from one frame to the next
// must lie inside the areas the frame reported (what the control repaints).
// Each frame drawn again whole from the memory (what the control does when
// the window's buffer is lost) must equal it too.
// A chain of transitions per case plays each direction after each direction,
// so a forward transition after a forward one starts with its frame at 0.
#include "transition/driver_frames.h"

#include <gtest/gtest.h>
#include <vector>

#include "frame_test_support.h"
#include "platform/random.h"
#include "transition/style_families.h"

namespace imagesaver::transition {

using namespace frame_test;

namespace {

constexpr bool kChain[] = {false, false, true, true, false};  // reverse?

struct Recorded {
    int progress;
    QImage frame;
};

QImage ChainPicture(QSize size, int index) { return TaggedFrame(size.width(), size.height(), 10 + 50 * index); }

// The frames of the whole chain built from scratch.
std::vector<Recorded> FromScratch(QSize size, int style, int step, quint32 seed)
{
    platform::SeedRandom(seed);
    DriverFrames driver(ChainPicture(size, 0), true);
    std::vector<Recorded> frames;
    for (size_t i = 0; i < std::size(kChain); ++i)
        driver.Run(ChainPicture(size, int(i) + 1), style, step, kChain[i],
                   [&](const DriverFrame& f) { frames.push_back({f.progress, driver.Screen().copy()}); });
    return frames;
}

// The first pixel that changed outside the reported areas, if any.
std::optional<QPoint> ChangedOutside(const QImage& before, const QImage& after, const std::vector<FrameRect>& areas)
{
    const int w = after.width(), h = after.height();
    std::vector<char> covered(size_t(w) * size_t(h), 0);
    for (const FrameRect& area : areas) {
        const FrameRect r = area.Normalized().Intersected(FrameRect::OfSize(w, h));
        for (int y = r.Top; y < r.Bottom; ++y)
            std::fill_n(covered.begin() + y * w + r.Left, r.Width(), 1);
    }
    for (int y = 0; y < h; ++y) {
        const uchar* a = before.constScanLine(y);
        const uchar* b = after.constScanLine(y);
        for (int x = 0; x < w; ++x)
            if (!covered[size_t(y * w + x)] && std::memcmp(a + 3 * x, b + 3 * x, 3) != 0)
                return QPoint(x, y);
    }
    return std::nullopt;
}

testing::AssertionResult DrivenLikeTheControl(QSize size, int style, int step)
{
    const quint32 seed = 1000u + quint32(style);
    const std::vector<Recorded> expected = FromScratch(size, style, step, seed);
    platform::SeedRandom(seed);
    DriverFrames driver(ChainPicture(size, 0));
    QImage shown = driver.Screen().copy();
    size_t index = 0;
    std::optional<testing::AssertionResult> failure;
    for (size_t i = 0; i < std::size(kChain) && !failure; ++i) {
        driver.Run(ChainPicture(size, int(i) + 1), style, step, kChain[i], [&](const DriverFrame& f) {
            if (failure)
                return;
            const auto fail = [&] {
                return testing::AssertionFailure() << "transition " << i << (kChain[i] ? " (reverse)" : "")
                                                   << ", frame " << index << " at " << f.progress << ": ";
            };
            if (index >= expected.size() || expected[index].progress != f.progress)
                failure = fail() << "a frame that the driver does not render from scratch";
            else if (!SameFrame(driver.Screen(), expected[index].frame))
                failure = fail() << "differs from the frame built from scratch";
            else if (!SameFrame(driver.Redrawn(), driver.Screen()))
                failure = fail() << "drawn again whole, differs from the frame on screen";
            else if (const std::optional<QPoint> p = ChangedOutside(shown, driver.Screen(), f.outcome.invalidated))
                failure = fail() << "pixel " << p->x() << "," << p->y() << " changed outside the reported areas";
            shown = driver.Screen().copy();
            ++index;
        });
    }
    if (failure)
        return *failure;
    if (index != expected.size())
        return testing::AssertionFailure() << index << " frames, " << expected.size() << " from scratch";
    return testing::AssertionSuccess();
}

}  // namespace

TEST(DriverFrames, EveryStyleDrawnThroughTheFrameMemoryMatchesFramesBuiltFromScratch)
{
    const QSize sizes[] = {{1, 1}, {13, 7}, {64, 48}};
    const int steps[] = {4, 7, 10};
    for (const QSize size : sizes)
        for (const int step : steps)
            for (int style = 0; style <= kMaxStyle; ++style)
                ASSERT_TRUE(DrivenLikeTheControl(size, style, step))
                    << "style " << style << ", " << size.width() << "x" << size.height() << ", step " << step;
}

TEST(DriverFrames, ProgressCarriesOverFromTheTransitionBefore)
{
    // Step 50: a new control renders 50 and 100; a forward transition after
    // it starts again at 0, one after a reversed transition does not.
    const QSize size(8, 6);
    DriverFrames driver(ChainPicture(size, 0));
    std::vector<int> progress;
    const auto record = [&](const DriverFrame& f) { progress.push_back(f.progress); };
    for (const bool reverse : {false, false, true, false})
        driver.Run(ChainPicture(size, 1), 5, 50, reverse, record);
    EXPECT_EQ(progress, (std::vector<int>{50, 100, 0, 50, 100, 50, 0, 50, 100}));
    EXPECT_TRUE(SameFrame(driver.Screen(), ChainPicture(size, 1)));
}

TEST(DriverFrames, APixelStyleStartsFromTheSnapshotWithoutDrawingIt)
{
    // A forward transition after a forward one renders its frame at 0: for a
    // pixel style the picture on screen, left as it is and reported unchanged.
    const QSize size(8, 6);
    for (int style = kCrossFadeStyle; IsPixelStyle(style); ++style) {
        DriverFrames driver(ChainPicture(size, 0));
        driver.Run(ChainPicture(size, 1), style, 50, false);
        std::vector<std::pair<int, bool>> frames;  // progress, whether it reported a change
        driver.Run(ChainPicture(size, 2), style, 50, false, [&](const DriverFrame& f) {
            frames.emplace_back(f.progress, !f.outcome.invalidated.empty());
        });
        EXPECT_EQ(frames, (std::vector<std::pair<int, bool>>{{0, false}, {50, true}, {100, true}})) << "style " << style;
    }
}

}  // namespace imagesaver::transition
