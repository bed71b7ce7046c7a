#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "platform/random.h"
#include "transition/region_builders.h"

namespace imagesaver::transition {

namespace {

// Rows of a region inside a W-wide picture: the covered run of row y.
std::pair<int, int> RowRun(const Region& r, int y, int W)
{
    int first = -1, last = -1;
    for (int x = 0; x < W; ++x)
        if (r.Contains(x, y)) {
            if (first < 0)
                first = x;
            last = x;
        }
    return {first, last};
}

TEST(RegionBuilders, StripBuildersWithoutKindsBuildNothing)
{
    EXPECT_FALSE(BandsRegion(10, 10, 40, 30, 0, 0, 0));
    EXPECT_FALSE(RaggedRegion(10, 10, 40, 30, 0, 0));
    EXPECT_FALSE(ScatterRegion(10, 10, 40, 30, 0, 0));
    EXPECT_FALSE(BlocksRegion(40, 30, 0));
    // an added but empty shape still counts as a region
    const auto empty = BandsRegion(0, 0, 40, 30, 0, 1, 0);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->IsEmpty());
}

TEST(RegionBuilders, BandColumnsMirrorTheRows)
{
    // Every kind in both passes: the columns of a W x H picture are the rows
    // of the H x W picture with the axes exchanged.
    for (int kind = 1; kind <= 5; ++kind)
        for (int A : {0, 7, 20, 33, 40, 55, 80}) {
            SCOPED_TRACE(testing::Message() << "kind " << kind << " A " << A);
            const Region rows = *BandsRegion(A, 0, 40, 27, 6, kind, 0);
            const Region cols = *BandsRegion(0, A, 27, 40, 6, 0, kind);
            for (int y = 0; y < 27; ++y)
                for (int x = 0; x < 40; ++x)
                    ASSERT_EQ(rows.Contains(x, y), cols.Contains(y, x)) << x << "," << y;
        }
}

// Once the extent is complete the jitter range is 0 and the ragged edges are
// straight: no random draw can move them.
TEST(RegionBuilders, RaggedEdgesAreStraightAtTheFullExtent)
{
    for (int kind = 1; kind <= 4; ++kind)
        for (int seed : {1, 2, 3}) {
            platform::SeedRandom(seed);
            const Region r = *RaggedRegion(43, 31, 43, 31, kind, kind);
            platform::SeedRandom(seed + 100);
            EXPECT_EQ(r, *RaggedRegion(43, 31, 43, 31, kind, kind)) << kind;
        }
    // from one side the strips cover the picture; odd sizes overlap the rows
    platform::SeedRandom(9);
    EXPECT_EQ(RaggedRegion(43, 0, 43, 31, 1, 0)->Intersected(Region::Rect(0, 0, 43, 31)), Region::Rect(0, 0, 43, 31));
}

TEST(RegionBuilders, RaggedEndsJitterWithinTheirRange)
{
    // W = 70: c = 10, so each end lies within 9 pixels of W - A
    platform::SeedRandom(42);
    const int W = 70, H = 50, A = 30;
    std::set<int> ends;
    for (int round = 0; round < 20; ++round) {
        const Region r = *RaggedRegion(A, 0, W, H, 1, 0);
        for (int top = 0; top < H; top += 5) {
            const auto [first, last] = RowRun(r, top, W);
            EXPECT_EQ(last, W - 1);
            // rows overlap by H mod 5 = 0 here, so each row is its own strip
            EXPECT_GE(first, W - A - 9);
            EXPECT_LE(first, W - A + 9);
            ends.insert(first);
        }
    }
    EXPECT_GT(ends.size(), 10u);  // it does jitter
}

TEST(RegionBuilders, ScatterKeepsTheBaseStripAndScattersOnlyAhead)
{
    // W = 400: E = 40, f = 2, count = 20, t = 15; rows every pixel.
    platform::SeedRandom(3);
    const int W = 400, H = 60, A = 100;
    const Region r = *ScatterRegion(A, 0, W, H, 1, 0);
    long long ahead = 0;
    for (int y = 0; y < H; ++y) {
        for (int x = W - A; x < W; ++x)
            ASSERT_TRUE(r.Contains(x, y));
        for (int x = 0; x < W - A - 40; ++x)
            ASSERT_FALSE(r.Contains(x, y)) << x << "," << y;
        for (int x = W - A - 40; x < W - A; ++x)
            ahead += r.Contains(x, y);
    }
    EXPECT_GT(ahead, 0);
    EXPECT_LT(ahead, 40 * H);
    // the columns from the top mirror this
    platform::SeedRandom(3);
    const Region c = *ScatterRegion(0, A, H, W, 0, 1);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            ASSERT_EQ(r.Contains(x, y), c.Contains(y, x));
}

TEST(RegionBuilders, ScatterSquaresFollowTheirProbabilities)
{
    // One row (H = 1) of a 400-wide picture: E = 40, f = 2, count = 20,
    // t = 15. Square i ahead of the edge is kept with probability
    // min(1, 2/i) when i <= t, else 1/i.
    const int n = 4000, A = 100;
    const std::pair<int, double> squares[] = {{1, 1.0}, {2, 1.0}, {4, 0.5}, {15, 2.0 / 15}, {16, 1.0 / 16}, {20, 1.0 / 20}};
    std::vector<int> kept(std::size(squares));
    platform::SeedRandom(12);
    for (int k = 0; k < n; ++k) {
        const Region row = *ScatterRegion(A, 0, 400, 1, 2, 0);
        for (std::size_t s = 0; s < std::size(squares); ++s)
            kept[s] += row.Contains(A + (squares[s].first - 1) * 2, 0);
    }
    for (std::size_t s = 0; s < std::size(squares); ++s)
        EXPECT_NEAR(kept[s] / double(n), squares[s].second, 0.03) << "square " << squares[s].first;
}

TEST(RegionBuilders, BlocksCoverTheGridWithProbabilityP)
{
    // p = 100: every square, so the picture is covered
    platform::SeedRandom(1);
    EXPECT_EQ(BlocksRegion(120, 80, 100)->Intersected(Region::Rect(0, 0, 120, 80)), Region::Rect(0, 0, 120, 80));
    // s = 1 + 3 = 4 on 60 x 50. A grid point is covered by the 2s-wide
    // squares of itself and of its right, lower and lower-right neighbours,
    // so it stays uncovered with probability (1 - p/100)^4.
    platform::SeedRandom(2);
    int uncovered = 0, points = 0;
    for (int round = 0; round < 200; ++round) {
        const Region r = *BlocksRegion(60, 50, 30);
        for (int cx = 0; cx + 4 < 60; cx += 4)
            for (int cy = 0; cy + 4 < 50; cy += 4) {
                ++points;
                uncovered += !r.Contains(cx, cy);
            }
        // squares are 8 x 8 on the 4-pixel grid
        for (const QRect& q : r.Rects())
            ASSERT_TRUE(q.left() % 4 == 0 && q.top() % 4 == 0);
    }
    EXPECT_NEAR(uncovered / double(points), 0.7 * 0.7 * 0.7 * 0.7, 0.02);
}

} // namespace

}  // namespace imagesaver::transition
