/*
 * Checks MulDiv's rounding and its zero-divisor result, then how ComputeFrameGeometry scales each
 * side by progress.
 */
#include "transition/frame_geometry.h"

#include <gtest/gtest.h>

namespace imagesaver::transition {

TEST(MulDiv, RoundsHalvesAwayFromZeroAndGuardsZeroDivisor)
{
    struct Case { int a, b, c, expected; };
    // 400*4/90 = 17.8 gives 18; 1/2 and 3/-2 round away from zero to 1 and -2; a zero divisor
    // returns -1; INT_MAX*2/2 comes back exact, so the product does not overflow int.
    const Case cases[] = {
        {400, 4, 90, 18},  {1, 1, 2, 1},   {-1, 1, 2, -1}, {3, 1, -2, -2},
        {5, 0, 3, 0},      {7, 3, 0, -1},  {2147483647, 2, 2, 2147483647},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.expected) << c.a << "*" << c.b << "/" << c.c;
}

TEST(FrameGeometry, LargerSideDrivesProgress)
{
    const FrameGeometry wide = ComputeFrameGeometry(400, 300, 50, 4);
    EXPECT_EQ(wide.x, 200);
    EXPECT_EQ(wide.y, 150);
    EXPECT_EQ(wide.N, 18);
    const FrameGeometry tall = ComputeFrameGeometry(300, 400, 33, 4);
    EXPECT_EQ(tall.y, 132);
    EXPECT_EQ(tall.x, 99);
}

}  // namespace imagesaver::transition
