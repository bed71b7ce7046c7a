#pragma once
#include <cstdint>

namespace imagesaver::platform {

// The process's one pseudo-random source. Picture, transition, placement,
// region and music choices all draw from it, on the main thread only, so a
// fixed seed reproduces a whole show (the frames tool and the tests rely on it).

// Re-seeds from the clock (start-up, show window creation, each picture step),
// or, when IMAGESAVER_RANDOM_SEED names a number, from that number plus the
// count of earlier re-seedings: a repeatable run for measurements.
void RandomizeFromClock();
// Re-seeds with a fixed value.
void SeedRandom(std::uint32_t seed);
// A uniform integer in 0..n-1; 0 when n is 0 or negative.
int Random(int n);

}  // namespace imagesaver::platform
