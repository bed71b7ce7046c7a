/*
 * Checks the nearest-pixel stretch copy between frames. Each case fills a black target from a
 * tagged source through a destination and a source rectangle, then reads back with OriginOf which
 * source pixel landed where; -1 marks pixels left untouched. FrameRect values run left, top,
 * right, bottom, and a right or bottom edge lying before its left or top mirrors that axis. The
 * cases cover scaling, mirroring, clipping of either rectangle, conversion between RGB888 and
 * RGB32, and a frame copy that leaves a hole.
 */
#include "transition/stretch_copy.h"

#include <gtest/gtest.h>

#include "frame_test_support.h"

namespace imagesaver::transition {

using namespace frame_test;

namespace {

// Source column (or -1 for untouched) of each pixel of row `y`.
std::vector<int> RowOrigins(const QImage& image, int y)
{
    std::vector<int> xs;
    for (int x = 0; x < image.width(); ++x) {
        const Origin o = OriginOf(image, x, y);
        xs.push_back(o.tag == kIncomingTag ? o.x : -1);
    }
    return xs;
}

}  // namespace

TEST(StretchCopy, MapsColumnsByNearestPixel)
{
    struct Case {
        const char* name;
        FrameRect dest, src;
        std::vector<int> columns;  // source column per target column, -1 = untouched
    };
    // Columns follow target pixel centres. In "halved", target x maps to (x + 0.5) * 8 / 4, giving
    // 1, 3, 5, 7. In "source cut", the source shrinks to columns 6..7 before the stretch, so the
    // scale becomes 2 / 4 and the four target columns read 6, 6, 7, 7.
    const Case cases[] = {
        {"unscaled", {2, 0, 5, 1}, {4, 0, 7, 1}, {-1, -1, 4, 5, 6, -1, -1, -1}},
        {"doubled", {0, 0, 8, 1}, {0, 0, 4, 1}, {0, 0, 1, 1, 2, 2, 3, 3}},
        {"halved", {0, 0, 4, 1}, {0, 0, 8, 1}, {1, 3, 5, 7, -1, -1, -1, -1}},
        {"mirrored", {6, 0, 2, 1}, {0, 0, 4, 1}, {-1, -1, 3, 2, 1, 0, -1, -1}},
        {"beyond the left edge: scale kept", {-4, 0, 4, 1}, {0, 0, 4, 1}, {2, 2, 3, 3, -1, -1, -1, -1}},
        {"source cut to the picture", {0, 0, 4, 1}, {6, 0, 12, 1}, {6, 6, 7, 7, -1, -1, -1, -1}},
        {"empty source", {0, 0, 4, 1}, {8, 0, 12, 1}, {-1, -1, -1, -1, -1, -1, -1, -1}},
    };
    for (const Case& c : cases) {
        const QImage source = TaggedFrame(8, 2, kIncomingTag);
        QImage target(8, 2, QImage::Format_RGB888);
        target.fill(Qt::black);
        StretchCopy(target, c.dest, source, c.src);
        EXPECT_EQ(RowOrigins(target, 0), c.columns) << c.name;
    }
}

TEST(StretchCopy, MirrorsVerticallyAndConvertsBetweenPixelFormats)
{
    const QImage source = TaggedFrame(3, 4, kIncomingTag);
    QImage surface(3, 4, QImage::Format_RGB32);
    StretchCopy(surface, FrameRect{0, 4, 3, 0}, source, FrameRect{0, 0, 3, 4});
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(surface.pixel(x, y), source.pixel(x, 3 - y) | 0xFF000000u);

    QImage back(3, 4, QImage::Format_RGB888);
    StretchCopy(back, FrameRect{0, 0, 3, 4}, surface, FrameRect{0, 0, 3, 4});
    for (int y = 0; y < 4; ++y)
        EXPECT_EQ(OriginOf(back, 1, y).y, 3 - y);
}

TEST(StretchCopy, CopyFrameAroundLeavesTheHoleAlone)
{
    const QImage source = TaggedFrame(6, 5, kOutgoingTag);
    QImage target(6, 5, QImage::Format_RGB888);
    target.fill(Qt::black);
    CopyFrameAround(target, source, FrameRect{1, 1, 4, 3});
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x) {
            const bool hole = x >= 1 && x < 4 && y >= 1 && y < 3;
            // The hole keeps the black fill, which OriginOf reports as tag -1.
            EXPECT_EQ(OriginOf(target, x, y).tag, hole ? -1 : kOutgoingTag) << x << "," << y;
        }
}

TEST(StretchCopy, UnscaledRowsConvertToThirtyTwoBitsExactly)
{
    // Widths around the converter's 4-pixel blocks and its tail, and a row
    // long enough for streaming stores.
    for (int w : {1, 5, 6, 7, 37, 64, 2051})
        for (int at : {0, 1}) {
            const QImage source = TaggedFrame(w, 3, kIncomingTag);
            QImage surface(w + 2, 3, QImage::Format_RGB32);
            surface.fill(Qt::black);
            // An offset of 1 moves the span off the start of the row.
            StretchCopy(surface, FrameRect{at, 0, w + at, 3}, source, FrameRect{0, 0, w, 3});
            const QImage expected = source.convertToFormat(QImage::Format_RGB32);
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < w; ++x)
                    ASSERT_EQ(surface.pixel(x + at, y), expected.pixel(x, y)) << w << ": " << x << "," << y;
            // The pixel just past the copied span must stay black, so a block or tail write beyond
            // w would show here.
            EXPECT_EQ(surface.pixel(w + at, 0), QColor(Qt::black).rgb());
        }
}

}  // namespace imagesaver::transition
