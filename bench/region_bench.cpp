// Region builders and the region and pixel styles at full-screen sizes.
// Names: RegionBuilder/<builder>/<P>/<W>x<H>, RegionStyleFrame/<style>/<P>/<W>x<H>
// (build the region and draw through it, or run the pixel style, on a frame
// that already holds the outgoing picture) and RegionFrameCopy/<W>x<H>, the
// floor: one plain copy of a whole frame.
#include <benchmark/benchmark.h>

#include <QImage>
#include <cstring>

#include "platform/random.h"
#include "transition/frame_geometry.h"
#include "transition/pixel_styles.h"
#include "transition/region_builders.h"
#include "transition/region_styles.h"
#include "transition/style_families.h"

namespace {

QImage Picture(int w, int h, int seed)
{
    QImage img(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y) {
        uchar* row = img.scanLine(y);
        for (int i = 0; i < w * 3; ++i)
            row[i] = static_cast<uchar>(i * 7 + y * 13 + seed);
    }
    return img;
}

void CopyFrame(QImage& dst, const QImage& src)
{
    for (int y = 0; y < dst.height(); ++y)
        std::memcpy(dst.scanLine(y), src.constScanLine(y), static_cast<std::size_t>(dst.width()) * 3);
}

void BM_FrameCopy(benchmark::State& state, int w, int h)
{
    const QImage src = Picture(w, h, 1);
    QImage dst = Picture(w, h, 2);
    for (auto _ : state) {
        CopyFrame(dst, src);
        benchmark::DoNotOptimize(dst.bits());
    }
}

void BM_StyleFrame(benchmark::State& state, int style, int p, int w, int h)
{
    const QImage outgoing = Picture(w, h, 1), incoming = Picture(w, h, 2);
    QImage screen = outgoing.copy();
    const FrameGeometry g = ComputeFrameGeometry(w, h, p, 4);
    SeedRandom(1);
    for (auto _ : state) {
        if (IsPixelStyle(style)) {
            RenderPixelStyle(style, screen, incoming, g);
        } else if (auto r = BuildStyleRegion(style, g)) {
            DrawThroughRegion(screen, incoming, *r);
        }
        benchmark::DoNotOptimize(screen.bits());
    }
}

void BM_Scatter(benchmark::State& state, int p, int w, int h)
{
    const FrameGeometry g = ComputeFrameGeometry(w, h, p, 4);
    SeedRandom(1);
    for (auto _ : state)
        benchmark::DoNotOptimize(ScatterRegion(g.x, g.y, w, h, 1, 0));
}

void BM_Blocks(benchmark::State& state, int p, int w, int h)
{
    SeedRandom(1);
    for (auto _ : state)
        benchmark::DoNotOptimize(BlocksRegion(w, h, p));
}

void Register()
{
    const std::pair<int, int> sizes[] = {{1920, 1080}, {3840, 2160}};
    for (auto [w, h] : sizes) {
        const std::string size = std::to_string(w) + "x" + std::to_string(h);
        benchmark::RegisterBenchmark(("RegionFrameCopy/" + size).c_str(), BM_FrameCopy, w, h)
            ->Unit(benchmark::kMillisecond);
        for (int p : {25, 50, 75}) {
            const std::string tail = "/" + std::to_string(p) + "/" + size;
            benchmark::RegisterBenchmark(("RegionBuilder/Scatter" + tail).c_str(), BM_Scatter, p, w, h)
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("RegionBuilder/Blocks" + tail).c_str(), BM_Blocks, p, w, h)
                ->Unit(benchmark::kMillisecond);
            for (int style = 58; style <= kMaxStyle; ++style)
                benchmark::RegisterBenchmark(("RegionStyleFrame/" + std::to_string(style) + tail).c_str(), BM_StyleFrame, style, p, w, h)
                    ->Unit(benchmark::kMillisecond);
        }
    }
}

const bool registered = (Register(), true);

} // namespace
