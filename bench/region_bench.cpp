// The region builders alone, at full-screen sizes: RegionBuilder/<builder>/<P>/<W>x<H>.
// (Whole frames of every style, drawing included, are RenderFrame/<style>/<P>/<W>x<H>.)
#include <benchmark/benchmark.h>

#include <string>

#include "platform/random.h"
#include "transition/frame_geometry.h"
#include "transition/region_builders.h"

namespace imagesaver::transition {

namespace {

// Registers benchmarks that time one region builder each, with fixed arguments, and nothing else.
// BuildRegion computes the frame geometry from the width, height and progress, then calls the
// builder that the enum selects inside the timed loop.
enum class Builder { Scatter, Blocks, Ragged, Bands };

void BuildRegion(benchmark::State& state, Builder builder, int p, int w, int h)
{
    // Computed at progress p with step 4, outside the loop, so only the builder is timed.
    const FrameGeometry g = ComputeFrameGeometry(w, h, p, 4);
    // Seeded once, so every run draws the same sequence, but each iteration carries on from where
    // the last one stopped.
    platform::SeedRandom(1);
    for (auto _ : state) {
        switch (builder) {
        case Builder::Scatter:  // style 123
            benchmark::DoNotOptimize(ScatterRegion(g.x, g.y, w, h, 1, 0));
            break;
        case Builder::Blocks:  // style 127
            // Blocks takes the progress itself, not the geometry.
            benchmark::DoNotOptimize(BlocksRegion(w, h, p));
            break;
        case Builder::Ragged:  // style 101
            benchmark::DoNotOptimize(RaggedRegion(g.x, g.y, w, h, 1, 2));
            break;
        case Builder::Bands:  // style 91
            benchmark::DoNotOptimize(BandsRegion(2 * g.x, 2 * g.y, w, h, g.N, 4, 5));
            break;
        }
    }
}

const bool kRegistered = [] {
    const std::pair<Builder, const char*> builders[] = {
        {Builder::Scatter, "Scatter"}, {Builder::Blocks, "Blocks"}, {Builder::Ragged, "Ragged"}, {Builder::Bands, "Bands"}};
    // 2 sizes × 4 builders × 3 progress values make 24 benchmarks.
    for (auto [w, h] : {std::pair{1920, 1080}, {3840, 2160}})
        for (auto [builder, name] : builders)
            for (int p : {25, 50, 75})
                benchmark::RegisterBenchmark(("RegionBuilder/" + std::string(name) + "/" + std::to_string(p) + "/"
                                              + std::to_string(w) + "x" + std::to_string(h))
                                                 .c_str(),
                                             BuildRegion, builder, p, w, h)
                    ->Unit(benchmark::kMillisecond);
    // The value exists only so that the lambda runs during static initialization.
    return true;
}();

} // namespace

}  // namespace imagesaver::transition
