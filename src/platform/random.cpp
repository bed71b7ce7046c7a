#include "platform/random.h"

#include <chrono>
#include <random>

namespace imagesaver::platform {

namespace {
std::mt19937& Generator()
{
    static std::mt19937 generator(1u);
    return generator;
}
}  // namespace

void RandomizeFromClock()
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count()
                     ^ std::chrono::system_clock::now().time_since_epoch().count();
    Generator().seed(static_cast<std::uint32_t>(now ^ (now >> 32)));
}

void SeedRandom(std::uint32_t seed) { Generator().seed(seed); }

int Random(int n)
{
    if (n <= 0)
        return 0;
    return std::uniform_int_distribution<int>(0, n - 1)(Generator());
}

}  // namespace imagesaver::platform
