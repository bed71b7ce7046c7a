#include "platform/random.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <vector>

namespace imagesaver::platform {
namespace {

std::vector<int> Draws()
{
    std::vector<int> draws;
    for (int i = 0; i < 8; ++i)
        draws.push_back(Random(1000));
    return draws;
}

// The seed is read once, at the first re-seeding: this program's only test
// sets it before that.
TEST(RandomSeed, AFixedSeedRepeatsTheChoicesAndEachReseedingMovesOn)
{
    ASSERT_EQ(setenv("IMAGESAVER_RANDOM_SEED", "41", 1), 0);
    RandomizeFromClock();
    const std::vector<int> first = Draws();
    RandomizeFromClock();
    const std::vector<int> second = Draws();

    SeedRandom(41);
    EXPECT_EQ(first, Draws());
    SeedRandom(42);
    EXPECT_EQ(second, Draws());
    EXPECT_NE(first, second);
}

}  // namespace
}  // namespace imagesaver::platform
