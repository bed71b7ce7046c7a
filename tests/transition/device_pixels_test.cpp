/*
 * Checks that conversions between logical units and device pixels round outward, so a converted
 * rectangle covers everything the original touches. Regions convert rect by rect, sizes round, and
 * a ratio of zero or below leaves values unchanged.
 */
#include "transition/device_pixels.h"

#include <gtest/gtest.h>

namespace imagesaver::transition {

namespace {

// One case: a rectangle, the ratio, and the rectangle the conversion must return.
struct Conversion {
    qreal ratio;
    QRect from;
    QRect to;
};

TEST(DevicePixels, LogicalRectsCoverEveryDevicePixelTheyTouch)
{
    // Left and top edges go down, right and bottom edges up. At 1.1, columns 3..9 end at 10, so
    // they span 3.3..11.0 and give columns 3..10, width 8.
    const Conversion cases[] = {
        {1.0, QRect(3, 4, 5, 6), QRect(3, 4, 5, 6)},
        {2.0, QRect(3, 4, 5, 6), QRect(6, 8, 10, 12)},
        {1.5, QRect(1, 1, 1, 1), QRect(1, 1, 2, 2)},    // 1.5..3.0: pixels 1 and 2
        {1.25, QRect(4, 0, 4, 1), QRect(5, 0, 5, 2)},   // exact edges stay exact
        {1.1, QRect(3, 0, 7, 1), QRect(3, 0, 8, 2)},    // 3.3..11.0: 11.0 is not rounded up to 12
        {0.0, QRect(3, 4, 5, 6), QRect(3, 4, 5, 6)},    // no usable ratio: 1
        {2.0, QRect(), QRect()},
    };
    for (const Conversion& c : cases)
        EXPECT_EQ(LogicalToDeviceRect(c.from, c.ratio), c.to) << c.ratio << " " << c.from.x();
}

TEST(DevicePixels, DeviceRectsRoundOutwardToLogicalUnits)
{
    // Divided by 2.0, device columns 7..8 span 3.5..4.5, which touches units 3 and 4, hence width
    // 2.
    const Conversion cases[] = {
        {1.0, QRect(3, 4, 5, 6), QRect(3, 4, 5, 6)},
        {2.0, QRect(6, 8, 10, 12), QRect(3, 4, 5, 6)},
        {2.0, QRect(7, 9, 1, 1), QRect(3, 4, 1, 1)},    // one device pixel inside one unit
        {2.0, QRect(7, 7, 2, 2), QRect(3, 3, 2, 2)},    // straddling four units
        {1.5, QRect(2, 0, 1, 1), QRect(1, 0, 1, 1)},
        {1.5, QRect(0, 0, 3, 3), QRect(0, 0, 2, 2)},
    };
    for (const Conversion& c : cases)
        EXPECT_EQ(DeviceToLogicalRect(c.from, c.ratio), c.to) << c.ratio << " " << c.from.x();
}

TEST(DevicePixels, RegionsConvertRectByRectAndSizesRound)
{
    const QRegion device = QRegion(1, 1, 1, 1) + QRegion(10, 10, 4, 2);
    // Each rect converts alone: 1,1,1,1 at 2.0 spans 0.5..1.0, widened to unit 0.
    EXPECT_EQ(DeviceToLogicalRegion(device, 2.0), QRegion(0, 0, 1, 1) + QRegion(5, 5, 2, 1));
    EXPECT_EQ(LogicalToDeviceRegion(QRegion(0, 0, 1, 1) + QRegion(5, 5, 2, 1), 2.0),
              QRegion(0, 0, 2, 2) + QRegion(10, 10, 4, 2));
    EXPECT_EQ(LogicalToDeviceSize(QSize(1280, 1024), 2.0), QSize(2560, 2048));
    EXPECT_EQ(LogicalToDeviceSize(QSize(101, 3), 1.5), QSize(152, 5));  // 151.5 and 4.5 round up
    EXPECT_EQ(LogicalToDeviceSize(QSize(7, 9), -1.0), QSize(7, 9));
}

}  // namespace

}  // namespace imagesaver::transition
