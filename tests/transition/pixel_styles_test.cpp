/*
 * Checks, byte by byte, the pixel styles that blend or rotate an incoming RGB888 frame over the
 * outgoing one. Render copies the outgoing frame as the screen and runs one style at progress p.
 * Style 118 is a cross-fade that truncates each term, styles 119 to 122 rotate about a pivot
 * outside a corner, and a size mismatch changes nothing for all five.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <cmath>
#include <cstring>

#include "transition/frame_geometry.h"
#include "transition/pixel_styles.h"

namespace imagesaver::transition {

namespace {

// All three channels get value, so every byte of the image equals it.
QImage Filled(int w, int h, uchar value)
{
    QImage img(w, h, QImage::Format_RGB888);
    img.fill(QColor(value, value, value));
    return img;
}

// Every pixel distinct, blue marks the frame (old 11, new 222).
QImage Pattern(int w, int h, uchar marker)
{
    QImage img(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uchar* px = img.scanLine(y) + x * 3;
            // Red and green follow position, wrapping modulo 256 through the cast; blue holds only
            // the marker, so byte 2 tells old from new.
            px[0] = static_cast<uchar>(x * 7 + y);
            px[1] = static_cast<uchar>(y * 5 + x / 3);
            px[2] = marker;
        }
    return img;
}

bool SameBytes(const QImage& a, const QImage& b)
{
    // Compares width*3 bytes per row, skipping any row padding; a's size is used for both images,
    // so b must be at least as large.
    for (int y = 0; y < a.height(); ++y)
        if (std::memcmp(a.constScanLine(y), b.constScanLine(y), a.width() * 3) != 0)
            return false;
    return true;
}

QImage Render(int style, const QImage& outgoing, const QImage& incoming, int p)
{
    // Pixels a style leaves untouched keep the outgoing frame; the copy is passed as both screen
    // arguments, and the geometry comes from the incoming frame at step 4.
    QImage screen = outgoing.copy();
    RenderPixelStyle(style, screen, screen, incoming, ComputeFrameGeometry(incoming.width(), incoming.height(), p, 4));
    return screen;
}

TEST(CrossFade, TruncatesEachTermSeparately)
{
    struct Case {
        int p, old, pic, expected;
    };
    // 255*37/100 = 94.35 truncates to 94; p = 0 and 100 return one input unchanged.
    const Case cases[] = {
        {50, 200, 100, 150},
        {33, 200, 100, 167},   // 200*67 div 100 + 100*33 div 100 = 134 + 33
        {0, 200, 100, 200},
        {100, 200, 100, 100},
        {99, 255, 255, 254},   // 2 + 252: separate truncation never overflows
        {1, 255, 255, 254},
        {37, 0, 255, 94},
    };
    for (const Case& c : cases) {
        // 37 pixels wide: odd row length exercises the loop's tail
        const QImage out = Render(118, Filled(37, 3, c.old), Filled(37, 3, c.pic), c.p);
        for (int y = 0; y < 3; ++y)
            for (int i = 0; i < 37 * 3; ++i)
                ASSERT_EQ(out.constScanLine(y)[i], c.expected) << "p " << c.p << " byte " << i;
    }
}

// Every pair of bytes at every p against the rule written out.
TEST(CrossFade, EveryByteAndProgressFollowsTheRule)
{
    // Column x holds byte x in old and row y holds byte y in pic, pairing all 65536 byte
    // combinations.
    QImage old(256, 256, QImage::Format_RGB888), pic(256, 256, QImage::Format_RGB888);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            std::memset(old.scanLine(y) + x * 3, x, 3);
            std::memset(pic.scanLine(y) + x * 3, y, 3);
        }
    for (int p = 0; p <= 100; ++p) {
        const QImage out = Render(118, old, pic, p);
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x)
                ASSERT_EQ(out.constScanLine(y)[x * 3 + 1], x * (100 - p) / 100 + y * p / 100) << p << " " << x << " " << y;
    }
}

TEST(RotateIn, EndsShowOldAndNewFrames)
{
    const QImage old = Pattern(40, 30, 11), pic = Pattern(40, 30, 222);
    // At p = 0 the quarter turn sends every sample off the frame; at p = 100 the angle is zero and
    // the mapping is the identity.
    for (int style = 119; style <= 122; ++style) {
        EXPECT_TRUE(SameBytes(Render(style, old, pic, 0), old)) << style;
        EXPECT_TRUE(SameBytes(Render(style, old, pic, 100), pic)) << style;
    }
}

TEST(RotateIn, PivotOutsideTheCornerAtAQuarterTurnHalfWay)
{
    // Style 119 at p = 50 on 400 x 300: screen (0, 0) has dx = dy = 1 and
    // looks up sx = -1 + round(0) = -1, outside: the old pixel stays.
    const QImage old = Pattern(400, 300, 11), pic = Pattern(400, 300, 222);
    const QImage out = Render(119, old, pic, 50);
    EXPECT_EQ(out.constScanLine(0)[2], 11);
    // (100, 0): dx = 101, dy = 1 -> sx = -1 + round(100 c) = 70,
    // sy = -1 + round(102 s) = 71
    EXPECT_EQ(std::memcmp(out.constScanLine(0) + 100 * 3, pic.constScanLine(71) + 70 * 3, 3), 0);
}

// The frame-wide tables and rounding must give exactly the per-pixel
// formula: sx = cx + round(dx c - dy s), sy = cy + round(dx s + dy c),
// halves to even.
TEST(RotateIn, MatchesThePerPixelFormulaExactly)
{
    for (auto [w, h] : {std::pair{41, 27}, {16, 64}, {300, 70}}) {
        const QImage old = Pattern(w, h, 11), pic = Pattern(w, h, 222);
        for (int style = 119; style <= 122; ++style)
            for (int p : {1, 13, 25, 50, 67, 90, 99}) {
                // The pivot is one pixel outside a corner: 119 top-left, 120 bottom-left, 121
                // top-right, 122 bottom-right.
                const int cx = (style == 119 || style == 120) ? -1 : w;
                const int cy = (style == 119 || style == 121) ? -1 : h;
                const long double pi = 3.141592653589793238462643383279502884L;
                // The angle falls from pi/2 at p = 0 to 0 at p = 100, passing pi/4 at p = 50.
                const double theta = static_cast<double>(pi * (100 - p) / 200);
                const double s = std::sin(theta), c = std::cos(theta);
                QImage expected = old.copy();
                for (int r = 0; r < h; ++r)
                    for (int m = 0; m < w; ++m) {
                        const double dx = m - cx, dy = r - cy;
                        const int sx = cx + static_cast<int>(std::nearbyint(dx * c - dy * s));
                        const int sy = cy + static_cast<int>(std::nearbyint(dx * s + dy * c));
                        // Samples outside the incoming frame leave the old pixel.
                        if (sx >= 0 && sx < w && sy >= 0 && sy < h)
                            std::memcpy(expected.scanLine(r) + m * 3, pic.constScanLine(sy) + sx * 3, 3);
                    }
                ASSERT_TRUE(SameBytes(Render(style, old, pic, p), expected)) << style << " p " << p << " " << w << "x" << h;
            }
    }
}

TEST(PixelStyles, MismatchedFramesAreLeftAlone)
{
    const QImage old = Pattern(10, 10, 11);
    for (int style = 118; style <= 122; ++style) {
        QImage screen = old.copy();
        // With a 12-wide incoming frame against a 10-wide screen, every style must leave the old
        // bytes.
        RenderPixelStyle(style, screen, screen, Pattern(12, 10, 222), ComputeFrameGeometry(12, 10, 50, 4));
        EXPECT_TRUE(SameBytes(screen, old)) << style;
    }
}

} // namespace

}  // namespace imagesaver::transition
