#include "platform/random.h"

#include <chrono>
#include <cstdlib>
#include <optional>
#include <random>

namespace imagesaver::platform {

namespace {
std::mt19937& Generator()
{
    static std::mt19937 generator(1u);
    return generator;
}

// IMAGESAVER_RANDOM_SEED: a number that takes the clock's place, so that two
// runs of the show make the same choices (measurements compared pairwise).
// Each re-seeding still moves on, to the seed plus the re-seedings before.
std::optional<std::uint32_t> SeedInsteadOfClock()
{
    const char* text = std::getenv("IMAGESAVER_RANDOM_SEED");
    if (!text || !*text)
        return std::nullopt;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text, &end, 10);
    if (*end != '\0')
        return std::nullopt;
    return static_cast<std::uint32_t>(value);
}
}  // namespace

void RandomizeFromClock()
{
    static const std::optional<std::uint32_t> fixed = SeedInsteadOfClock();
    static std::uint32_t reseedings = 0;
    if (fixed) {
        Generator().seed(*fixed + reseedings++);
        return;
    }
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
