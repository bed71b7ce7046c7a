#include "show/screen_plan.h"

#include <gtest/gtest.h>

namespace imagesaver::show {

namespace {

TEST(ScreensToCover, EachDistinctAreaOnceInDesktopOrder)
{
    const QRect left(0, 0, 1280, 800), right(1280, 0, 1920, 1080), above(0, -1080, 1920, 1080);
    struct Case { const char* name; std::vector<QRect> screens; std::vector<int> covered; };
    const Case cases[] = {
        {"none", {}, {}},
        {"one", {left}, {0}},
        {"side by side", {left, right}, {0, 1}},
        {"negative origin", {above, left}, {0, 1}},
        {"mirrored", {left, left, right}, {0, 2}},
        {"mirror listed last", {right, left, right}, {0, 1}},
        {"placeholder without area", {QRect(), left, QRect(0, 0, 0, 0)}, {1}},
        // Overlapping but different areas (a smaller panel cloning part of a
        // larger one) still get a window each: neither covers the other.
        {"overlapping", {left, QRect(0, 0, 1024, 768)}, {0, 1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScreensToCover(c.screens), c.covered) << c.name;
}

}  // namespace

}  // namespace imagesaver::show
