#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

#include "transition/region.h"

namespace imagesaver::transition {

namespace {

constexpr int kSpan = 30;  // rectangles start in -4..19 and end before 29

using PixelSet = std::set<std::pair<int, int>>;

PixelSet Pixels(const Region& r)
{
    PixelSet out;
    for (int y = -6; y < kSpan + 2; ++y)
        for (int x = -6; x < kSpan + 2; ++x)
            if (r.Contains(x, y))
                out.insert({x, y});
    return out;
}

PixelSet PixelsOfRects(const std::vector<QRect>& rects)
{
    PixelSet out;
    for (const QRect& r : rects)
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                out.insert({x, y});
    return out;
}

std::vector<QRect> RandomRects(std::mt19937& rng, int n)
{
    std::uniform_int_distribution<int> pos(-4, 19), size(0, 9);
    std::vector<QRect> rects;
    for (int i = 0; i < n; ++i)
        rects.emplace_back(pos(rng), pos(rng), size(rng), size(rng));
    return rects;
}

// The pixel set described by Rects() must be the region itself, with no
// overlaps between rectangles.
void ExpectRectsMatch(const Region& r)
{
    const std::vector<QRect> rects = r.Rects();
    long long area = 0;
    for (const QRect& q : rects)
        area += static_cast<long long>(q.width()) * q.height();
    EXPECT_EQ(area, r.Area());
    EXPECT_EQ(PixelsOfRects(rects), Pixels(r));
}

TEST(RegionAlgebra, RectNormalisesSwappedEdgesAndIsEmptyWhenFlat)
{
    EXPECT_EQ(Region::Rect(5, 7, 1, 2), Region::Rect(1, 2, 5, 7));
    EXPECT_EQ(Region::Rect(1, 2, 5, 7).Area(), 20);
    EXPECT_TRUE(Region::Rect(3, 0, 3, 10).IsEmpty());
    EXPECT_TRUE(Region::Rect(0, 4, 10, 4).IsEmpty());
    const Region r = Region::Rect(1, 2, 5, 7);
    EXPECT_TRUE(r.Contains(1, 2));
    EXPECT_FALSE(r.Contains(5, 2));
    EXPECT_FALSE(r.Contains(1, 7));
    EXPECT_EQ(r.BoundingRect(), QRect(1, 2, 4, 5));
}

// Seeded random cases against a plain pixel-set model: the one-sweep union,
// and union, intersection and exclusive-or of two such regions.
TEST(RegionAlgebra, OperationsMatchPixelSetModel)
{
    std::mt19937 rng(20261213);
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        const std::vector<QRect> ra = RandomRects(rng, 1 + round % 9);
        const std::vector<QRect> rb = RandomRects(rng, 1 + round % 5);
        const Region a = Region::FromRects(ra), b = Region::FromRects(rb);
        const PixelSet pa = PixelsOfRects(ra), pb = PixelsOfRects(rb);
        ASSERT_TRUE(a.IsWellFormed());
        ASSERT_EQ(Pixels(a), pa);

        PixelSet uni, inter, x;
        for (const auto& p : pa) {
            uni.insert(p);
            (pb.count(p) ? inter : x).insert(p);
        }
        for (const auto& p : pb) {
            uni.insert(p);
            if (!pa.count(p))
                x.insert(p);
        }
        const Region u = a.United(b), i = a.Intersected(b), xo = a.Xored(b);
        ASSERT_TRUE(u.IsWellFormed() && i.IsWellFormed() && xo.IsWellFormed());
        EXPECT_EQ(Pixels(u), uni);
        EXPECT_EQ(Pixels(i), inter);
        EXPECT_EQ(Pixels(xo), x);
        ExpectRectsMatch(xo);
        // one canonical form per pixel set
        EXPECT_EQ(u, Region::FromRects([&] { auto all = ra; all.insert(all.end(), rb.begin(), rb.end()); return all; }()));
    }
}

TEST(RegionAlgebra, XorCutsAHoleAndIntersectionOfGridsIsTheirCrossings)
{
    const Region frame = Region::Rect(0, 0, 10, 10);
    const Region holed = frame.Xored(Region::Rect(3, 3, 7, 7));
    EXPECT_EQ(holed.Area(), 100 - 16);
    EXPECT_FALSE(holed.Contains(5, 5));
    EXPECT_TRUE(holed.Contains(2, 5));
    EXPECT_TRUE(holed.Contains(7, 5));
    EXPECT_EQ(holed.Xored(frame), Region::Rect(3, 3, 7, 7));

    // rows 0-4, 10-14 against columns 0-4, 10-14: four 5x5 crossings
    std::vector<QRect> rows, cols;
    for (int i = 0; i < 20; i += 10) {
        rows.emplace_back(0, i, 20, 5);
        cols.emplace_back(i, 0, 5, 20);
    }
    const Region cross = Region::FromRects(rows).Intersected(Region::FromRects(cols));
    EXPECT_EQ(cross.Area(), 4 * 25);
    EXPECT_EQ(cross.Rects().size(), 4u);
    EXPECT_TRUE(cross.Contains(10, 10));
    EXPECT_FALSE(cross.Contains(5, 0));
    EXPECT_TRUE(Region::FromRects(rows).Intersected(Region()).IsEmpty());
}

TEST(RegionAlgebra, ShapesFarApartKeepTheirOrder)
{
    const Region r = Region::FromRects({QRect(0, 100000, 5, 5), QRect(0, -100000, 5, 5), QRect(2, -99998, 5, 5)});
    EXPECT_TRUE(r.IsWellFormed());
    EXPECT_EQ(r.Area(), 25 + 25 + 25 - 9);
    EXPECT_TRUE(r.Contains(6, -99994));
    EXPECT_TRUE(r.Contains(4, 100004));
    EXPECT_FALSE(r.Contains(0, 0));
}

TEST(RegionAlgebra, TouchingPiecesMergeIntoOneCanonicalForm)
{
    const Region side = Region::Rect(0, 0, 5, 5).United(Region::Rect(5, 0, 10, 5));
    const Region stacked = Region::Rect(0, 0, 10, 2).United(Region::Rect(0, 2, 10, 5));
    EXPECT_EQ(side, Region::Rect(0, 0, 10, 5));
    EXPECT_EQ(stacked, Region::Rect(0, 0, 10, 5));
    EXPECT_EQ(side.Rects().size(), 1u);
}

// Pixel centres decide: an axis-aligned polygon is exactly its rectangle, and
// a slanted edge through pixel centres keeps them on its left side only.
TEST(RegionPolygon, CentreSamplingWithTopLeftEdges)
{
    EXPECT_EQ(Region::Polygon({{2, 3}, {9, 3}, {9, 8}, {2, 8}}), Region::Rect(2, 3, 9, 8));
    // x + y < 10 by centres: px + py <= 8; the centres on the hypotenuse
    // (px + py = 9) lie on a right edge and stay out.
    const Region tri = Region::Polygon({{0, 0}, {10, 0}, {0, 10}});
    EXPECT_EQ(tri.Area(), 45);
    EXPECT_TRUE(tri.Contains(8, 0));
    EXPECT_FALSE(tri.Contains(9, 0));
    // the mirrored triangle has the hypotenuse as its left edge
    const Region left = Region::Polygon({{10, 0}, {10, 10}, {0, 10}});
    EXPECT_EQ(left.Area(), 55);
    EXPECT_EQ(tri.United(left), Region::Rect(0, 0, 10, 10));
    EXPECT_TRUE(tri.Intersected(left).IsEmpty());
    // orientation does not matter
    EXPECT_EQ(Region::Polygon({{0, 0}, {0, 10}, {10, 0}}), tri);
    EXPECT_TRUE(Region::Polygon({{0, 0}, {5, 5}, {10, 10}}).IsEmpty());
}

TEST(RegionPolygon, WindingRuleFillsTheOverlapOfAStar)
{
    // Five-pointed star drawn in one stroke: the centre pentagon has winding
    // number 2 and belongs to the region (an even-odd fill would leave it out).
    const Region star = Region::Polygon({{50, 0}, {79, 90}, {2, 34}, {98, 34}, {21, 90}});
    EXPECT_TRUE(star.IsWellFormed());
    EXPECT_TRUE(star.Contains(50, 50));
    EXPECT_TRUE(star.Contains(50, 5));
    EXPECT_FALSE(star.Contains(2, 80));
}

TEST(RegionRoundRect, CornersAreQuarterEllipsesLimitedToTheRectangle)
{
    // 360 x 270 corners on 400 x 300
    const Region r = Region::RoundRect(0, 0, 400, 300, 360, 270);
    ASSERT_TRUE(r.IsWellFormed());
    EXPECT_FALSE(r.Contains(0, 0));
    EXPECT_FALSE(r.Contains(399, 299));
    EXPECT_TRUE(r.Contains(200, 0));
    EXPECT_TRUE(r.Contains(0, 150));
    EXPECT_TRUE(r.Contains(399, 150));
    EXPECT_TRUE(r.Contains(200, 299));
    EXPECT_EQ(r.BoundingRect(), QRect(0, 0, 400, 300));
    // mirror symmetric in both axes
    for (int y = 0; y < 300; y += 7)
        for (int x = 0; x < 400; x += 3)
            ASSERT_EQ(r.Contains(x, y), r.Contains(399 - x, 299 - y)) << x << "," << y;
    // the four cut corners add up to (1 - pi/4) of the corner boxes
    const double cut = 400.0 * 300 - static_cast<double>(r.Area());
    EXPECT_NEAR(cut, (1 - 3.14159265 / 4) * 360 * 270, 360 * 270 * 0.01);

    // ellipses larger than the rectangle are limited to it: a full ellipse
    EXPECT_EQ(Region::RoundRect(0, 0, 40, 20, 500, 500), Region::RoundRect(0, 0, 40, 20, 40, 20));
    EXPECT_NEAR(static_cast<double>(Region::RoundRect(0, 0, 40, 20, 40, 20).Area()), 3.14159265 * 20 * 10, 10);
    // corners under two pixels leave the plain rectangle; swapped edges normalise
    EXPECT_EQ(Region::RoundRect(0, 0, 10, 10, 1, 8), Region::Rect(0, 0, 10, 10));
    EXPECT_EQ(Region::RoundRect(10, 10, 0, 0, 6, 6), Region::RoundRect(0, 0, 10, 10, 6, 6));
}

} // namespace

}  // namespace imagesaver::transition
