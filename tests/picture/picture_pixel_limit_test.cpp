#include "picture/picture_pixel_limit.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace imagesaver::picture {

// The one check every reader makes on a header's claimed size: exact at the
// limit, safe from overflow on the largest sides a 32-bit header can claim,
// and a negative side from a damaged header is refused.
TEST(PixelLimit, RefusesOnlySizesOverTheLimit)
{
    const qint64 most = UINT32_MAX;
    const struct {
        qint64 width, height;
        bool refused;
    } cases[] = {
        {10'000, 10'000, false},    {10'000, 10'001, true}, {kPicturePixelLimit, 1, false},
        {kPicturePixelLimit + 1, 1, true}, {0, most, false},      {most, most, true},
        {65'536, 65'536, true},     {-1, 5, true},           {5, -1, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PixelLimitFailure(c.width, c.height).has_value(), c.refused) << c.width << " x " << c.height;
    }
}

}  // namespace imagesaver::picture
