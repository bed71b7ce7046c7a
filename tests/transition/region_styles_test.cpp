#include <gtest/gtest.h>

#include <QImage>
#include <optional>

#include "platform/random.h"
#include "transition/frame_geometry.h"
#include "transition/region_styles.h"
#include "transition/style_families.h"

namespace imagesaver::transition {

namespace {

// Old pixels carry blue 11, new ones blue 222; red and green hold the
// position, so a shifted copy would show too.
QImage Frame(int w, int h, int marker)
{
    QImage img(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y) {
        uchar* row = img.scanLine(y);
        for (int x = 0; x < w; ++x) {
            row[x * 3] = static_cast<uchar>(x);
            row[x * 3 + 1] = static_cast<uchar>(y);
            row[x * 3 + 2] = static_cast<uchar>(marker);
        }
    }
    return img;
}

struct Drawn {
    QImage screen;
    bool IsNew(int x, int y) const { return screen.constScanLine(y)[x * 3 + 2] == 222; }
    // [first, last] new columns of a row that must be one run; {-1, -1} when none
    std::pair<int, int> Run(int y) const
    {
        int first = -1, last = -1;
        for (int x = 0; x < screen.width(); ++x)
            if (IsNew(x, y)) {
                if (first < 0)
                    first = x;
                else
                    EXPECT_EQ(last, x - 1) << "row " << y << " is not one run";
                last = x;
            }
        return {first, last};
    }
    int CountNew() const
    {
        int n = 0;
        for (int y = 0; y < screen.height(); ++y)
            for (int x = 0; x < screen.width(); ++x)
                n += IsNew(x, y);
        return n;
    }
};

// The outgoing frame with the incoming one drawn through the style's region.
Drawn Draw(int style, int w, int h, int p, int step = 4)
{
    Drawn d{Frame(w, h, 11)};
    const QImage incoming = Frame(w, h, 222);
    const std::optional<Region> r = BuildStyleRegion(style, ComputeFrameGeometry(w, h, p, step));
    if (r) {
        EXPECT_TRUE(r->IsWellFormed());
        DrawThroughRegion(d.screen, incoming, *r);
    }
    // every pixel is exactly the old or the new one at its own place
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uchar* px = d.screen.constScanLine(y) + x * 3;
            EXPECT_TRUE(px[0] == uchar(x) && px[1] == uchar(y) && (px[2] == 11 || px[2] == 222));
        }
    return d;
}

// Horizontal blinds from the right on 400 x 300 with Step 4 (snap 18).
TEST(RegionStyles, BlindsFromTheRightSnapThenFillTheOddRows)
{
    struct Case {
        int p;
        std::pair<int, int> even, odd;
    };
    const Case cases[] = {
        {25, {200, 399}, {-1, -1}},  // x = 100: even rows 200 wide
        {40, {80, 399}, {-1, -1}},   // x = 160: 320 wide, 338 <= 400 so no snap
        {48, {0, 399}, {-1, -1}},    // 2x = 384, 384 + 18 > 400: snapped to full
        {75, {0, 399}, {200, 399}},  // second pass: odd rows 200 wide
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.p);
        const Drawn d = Draw(60, 400, 300, c.p);
        for (int y = 0; y < 300; ++y)
            ASSERT_EQ(d.Run(y), (y / 5) % 2 == 0 ? c.even : c.odd) << "row " << y;
    }
}

TEST(RegionStyles, HorizontalCombFillsEvenRowsFromTheRightAndOddFromTheLeft)
{
    const Drawn d = Draw(64, 400, 300, 50);
    for (int y = 0; y < 300; ++y)
        ASSERT_EQ(d.Run(y), (y / 5) % 2 == 0 ? std::make_pair(200, 399) : std::make_pair(0, 199)) << y;
    // the same rule turned round for the vertical comb
    const Drawn v = Draw(75, 300, 400, 50);
    EXPECT_TRUE(v.IsNew(0, 399) && v.IsNew(0, 200) && !v.IsNew(0, 199));
    EXPECT_TRUE(v.IsNew(5, 0) && v.IsNew(5, 199) && !v.IsNew(5, 200));
}

TEST(RegionStyles, RoundedHoleAtHalfWayLeavesOnlyTheFourCorners)
{
    const Drawn d = Draw(85, 400, 300, 50);
    for (auto [x, y] : {std::pair{0, 0}, {399, 0}, {0, 299}, {399, 299}})
        EXPECT_TRUE(d.IsNew(x, y)) << x << "," << y;
    for (auto [x, y] : {std::pair{200, 0}, {0, 150}, {399, 150}, {200, 299}, {200, 150}})
        EXPECT_FALSE(d.IsNew(x, y)) << x << "," << y;
    // new pixels only inside the 180 x 135 corner boxes, symmetric
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x)
            if (d.IsNew(x, y)) {
                ASSERT_TRUE((x < 180 || x >= 220) && (y < 135 || y >= 165)) << x << "," << y;
                ASSERT_TRUE(d.IsNew(399 - x, 299 - y));
            }
    EXPECT_NEAR(d.CountNew(), (1 - 3.14159265 / 4) * 360 * 270, 360 * 270 * 0.01);
}

TEST(RegionStyles, BottomRightBoxUsesASquareCornerEllipse)
{
    // On a wide picture the 2H x 2H corner of style 83 is rounder than the
    // 2W x 2H corners of 80..82: their mirrored frames differ.
    const Drawn tl = Draw(80, 60, 20, 50), br = Draw(83, 60, 20, 50);
    int differ = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 60; ++x)
            differ += tl.IsNew(x, y) != br.IsNew(59 - x, 19 - y);
    EXPECT_GT(differ, 0);
}

// Where a style has no randomness, what it reveals only grows with p, and at
// p = 0 it reveals nothing of the picture. Ragged and scattered edges jitter
// ahead of the wipe, even at 0.
TEST(RegionStyles, DeterministicStylesStartEmptyAndOnlyGrow)
{
    auto random = [](int s) { return (s >= 65 && s <= 68) || (s >= 76 && s <= 79) || (s >= 100 && s <= 109) || s >= 123; };
    for (int style = 58; style <= 127; ++style) {
        if (!IsRegionStyle(style) || random(style))
            continue;
        SCOPED_TRACE(style);
        for (auto [w, h] : {std::pair{41, 29}, {30, 44}}) {
            Drawn prev = Draw(style, w, h, 0);
            EXPECT_EQ(prev.CountNew(), 0);
            for (int p = 5; p <= 100; p += 5) {
                const Drawn cur = Draw(style, w, h, p);
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x)
                        ASSERT_TRUE(!prev.IsNew(x, y) || cur.IsNew(x, y)) << w << "x" << h << " p " << p << " at " << x << "," << y;
                prev = cur;
            }
        }
    }
}

TEST(RegionStyles, WipesAndRowsAreCompleteAtTheEnd)
{
    // styles whose region alone covers the whole picture at p = 100
    for (int style : {60, 61, 62, 63, 64, 65, 66, 67, 71, 75, 76, 77, 78, 86, 90, 93, 98, 99, 100, 108, 110, 111, 112, 113, 116, 123, 124, 125, 126, 127}) {
        SCOPED_TRACE(style);
        platform::SeedRandom(5);
        EXPECT_EQ(Draw(style, 40, 30, 100).CountNew(), 40 * 30);
    }
}

TEST(RegionStyles, OtherStyleNumbersBuildNoRegion)
{
    for (int style : {-1, 0, 1, 57, 118, 120, 122, 128})
        EXPECT_FALSE(BuildStyleRegion(style, ComputeFrameGeometry(40, 30, 50, 4))) << style;
}

TEST(RegionStyles, DrawingIsCutToThePicture)
{
    QImage screen = Frame(10, 8, 11);
    const QImage incoming = Frame(10, 8, 222);
    DrawThroughRegion(screen, incoming, Region::Rect(-100, 6, 100, 1000));
    Drawn d{screen};
    EXPECT_EQ(d.CountNew(), 20);
    EXPECT_TRUE(d.IsNew(0, 7) && d.IsNew(9, 6));
    // spans of every short width copy exactly their own pixels
    for (int width = 1; width <= 13; ++width) {
        QImage wide = Frame(40, 3, 11);
        DrawThroughRegion(wide, Frame(40, 3, 222), Region::Rect(7, 1, 7 + width, 2).United(Region::Rect(30, 1, 30 + width / 2 + 1, 2)));
        const Drawn w{wide};
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ(w.IsNew(x, 1), (x >= 7 && x < 7 + width) || (x >= 30 && x < 31 + width / 2)) << width << " " << x;
        ASSERT_EQ(w.CountNew(), width + width / 2 + 1);
    }
    // frames of another size or format are left alone
    QImage other = Frame(5, 5, 11);
    DrawThroughRegion(other, incoming, Region::Rect(0, 0, 5, 5));
    EXPECT_EQ(Drawn{other}.CountNew(), 0);
}

} // namespace

}  // namespace imagesaver::transition
