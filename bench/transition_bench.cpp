// Cost of the transition frames at full-screen sizes.
//   FrameCopy/WxH            one plain copy of a whole 24-bit frame: the floor
//   RenderFrame/S/P/WxH      one frame of style S at progress P
//   RenderStep/S/WxH         one step of style S between 48 and 52 percent
//                            (each iteration one step, alternately forward
//                            and back), drawn
//                            from the memory of the frame before as the
//                            control does
//   Paint/WxH                one full paint of the control's frame: drawn
//                            straight from the 24-bit frame onto a 32-bit
//                            surface, as a paint event does
//   PaintViaBuffer/WxH       the same through the paint buffer: composing it
//                            and copying it to the surface (the way a
//                            background picture is painted, and how frames
//                            were)
//   Paint32/WxH              one full paint from a frame in the screen's
//                            32-bit format, as the control keeps it during
//                            a transition: a copy
//   RenderStep32/S/WxH       RenderStep with the frame in the screen's 32-bit
//                            format over 24-bit pictures, as the control
//                            renders, for a few styles of each family
//   CrossFade/TwoPass/WxH    one cross-fade frame as it was built: the
//                            outgoing frame copied, then blended in place
//   CrossFade/OnePass/WxH    the same frame blended straight into the frame
//                            (24-bit frame, then the 32-bit one over 24-bit
//                            pictures)
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <cstring>
#include <map>
#include <memory>

#include "platform/random.h"
#include "transition/frame_renderer.h"
#include "transition/paint_composer.h"
#include "transition/pixel_styles.h"
#include "transition/stretch_copy.h"

namespace imagesaver::transition {

namespace {

struct Size {
    int w, h;
};
constexpr Size kSizes[] = {{1920, 1080}, {3840, 2160}};
constexpr int kProgressValues[] = {25, 50, 75};

// A picture with detail everywhere, so no copy can get away with less work.
QImage Picture(int w, int h, int seed)
{
    QImage image(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < w; ++x) {
            row[3 * x] = uchar(x * 7 + seed);
            row[3 * x + 1] = uchar(y * 5 + seed * 3);
            row[3 * x + 2] = uchar((x ^ y) + seed);
        }
    }
    return image;
}

struct Frames {
    QImage outgoing, incoming, screen, screen32;
};

Frames& FramesOf(Size s)
{
    static std::map<int, std::unique_ptr<Frames>> cache;
    auto& slot = cache[s.w];
    if (!slot) {
        slot = std::make_unique<Frames>();
        slot->outgoing = Picture(s.w, s.h, 1);
        slot->incoming = Picture(s.w, s.h, 2);
        slot->screen = QImage(s.w, s.h, QImage::Format_RGB888);
        slot->screen32 = QImage(s.w, s.h, QImage::Format_RGB32);
    }
    return *slot;
}

QString SizeName(Size s) { return QStringLiteral("%1x%2").arg(s.w).arg(s.h); }

void FrameCopy(benchmark::State& state, Size s)
{
    Frames& f = FramesOf(s);
    const size_t bytes = size_t(f.outgoing.sizeInBytes());
    for (auto _ : state) {
        std::memcpy(f.screen.bits(), f.outgoing.constBits(), bytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

void Render(benchmark::State& state, Size s, int style, int progress)
{
    Frames& f = FramesOf(s);
    platform::SeedRandom(1);
    for (auto _ : state) {
        FrameJob job(f.outgoing, f.incoming, f.screen);
        job.style = style;
        job.progress = progress;
        job.step = 4;
        benchmark::DoNotOptimize(RenderFrame(job));
        benchmark::ClobberMemory();
    }
}

PaintScene SceneOf(Size s)
{
    PaintScene scene;
    scene.clientSize = QSize(s.w, s.h);
    scene.color = Qt::black;
    scene.screenBuffer = &FramesOf(s).incoming;
    scene.displayRect = ComputeDisplayRect(scene.screenBuffer->size(), scene.clientSize, true);
    return scene;
}

void RenderStep(benchmark::State& state, Size s, int style, bool screen32)
{
    Frames& f = FramesOf(s);
    platform::SeedRandom(1);
    FrameMemory memory;
    int progress = 48;
    QImage& screen = screen32 ? f.screen32 : f.screen;
    CopyFrame(screen, f.outgoing);
    const auto render = [&] {
        FrameJob job(f.outgoing, f.incoming, screen);
        job.style = style;
        job.progress = progress;
        job.step = 4;
        job.memory = &memory;
        benchmark::DoNotOptimize(RenderFrame(job));
        progress = progress == 48 ? 52 : 48;
    };
    render();
    for (auto _ : state) {
        render();
        benchmark::ClobberMemory();
    }
}

void Paint(benchmark::State& state, Size s)
{
    QImage surface(s.w, s.h, QImage::Format_ARGB32_Premultiplied);
    const PaintScene scene = SceneOf(s);
    const FrameRect all = FrameRect::OfSize(s.w, s.h);
    for (auto _ : state) {
        DrawSceneFrame(surface, QPoint(0, 0), scene, all);
        benchmark::ClobberMemory();
    }
}

void Paint32(benchmark::State& state, Size s)
{
    QImage surface(s.w, s.h, QImage::Format_ARGB32_Premultiplied);
    PaintScene scene = SceneOf(s);
    const QImage frame = FramesOf(s).incoming.convertToFormat(QImage::Format_RGB32);
    scene.screenBuffer = &frame;
    const FrameRect all = FrameRect::OfSize(s.w, s.h);
    for (auto _ : state) {
        DrawSceneFrame(surface, QPoint(0, 0), scene, all);
        benchmark::ClobberMemory();
    }
}

void CrossFadeTwoPass(benchmark::State& state, Size s)
{
    Frames& f = FramesOf(s);
    const FrameGeometry g = ComputeFrameGeometry(s.w, s.h, 50, 4);
    for (auto _ : state) {
        CopyFrame(f.screen, f.outgoing);
        RenderPixelStyle(118, f.screen, f.screen, f.incoming, g);
        benchmark::ClobberMemory();
    }
}

void CrossFadeOnePass(benchmark::State& state, Size s, bool screen32)
{
    Frames& f = FramesOf(s);
    QImage& screen = screen32 ? f.screen32 : f.screen;
    const FrameGeometry g = ComputeFrameGeometry(s.w, s.h, 50, 4);
    for (auto _ : state) {
        RenderPixelStyle(118, screen, f.outgoing, f.incoming, g);
        benchmark::ClobberMemory();
    }
}

void PaintViaBuffer(benchmark::State& state, Size s)
{
    QImage paintBuffer;
    QImage surface(s.w, s.h, QImage::Format_ARGB32_Premultiplied);
    const PaintScene scene = SceneOf(s);
    const FrameRect all = FrameRect::OfSize(s.w, s.h);
    ComposePaintBuffer(paintBuffer, scene, all);
    for (auto _ : state) {
        ComposePaintBuffer(paintBuffer, scene, all);
        QPainter painter(&surface);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(0, 0, paintBuffer);
        painter.end();
        benchmark::ClobberMemory();
    }
}

const bool kRegistered = [] {
    for (Size s : kSizes) {
        const std::string name = SizeName(s).toStdString();
        benchmark::RegisterBenchmark(("FrameCopy/" + name).c_str(), FrameCopy, s)->Unit(benchmark::kMillisecond);
        for (int style = 0; style <= 127; ++style)
            for (int p : kProgressValues)
                benchmark::RegisterBenchmark(
                    ("RenderFrame/" + std::to_string(style) + "/" + std::to_string(p) + "/" + name).c_str(), Render, s,
                    style, p)
                    ->Unit(benchmark::kMillisecond);
        for (int style = 0; style <= 127; ++style)
            benchmark::RegisterBenchmark(("RenderStep/" + std::to_string(style) + "/" + name).c_str(), RenderStep, s,
                                         style, false)
                ->Unit(benchmark::kMillisecond);
        for (int style : {3, 5, 51, 70, 101, 118, 119})
            benchmark::RegisterBenchmark(("RenderStep32/" + std::to_string(style) + "/" + name).c_str(), RenderStep,
                                         s, style, true)
                ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("Paint/" + name).c_str(), Paint, s)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("PaintViaBuffer/" + name).c_str(), PaintViaBuffer, s)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("Paint32/" + name).c_str(), Paint32, s)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("CrossFade/TwoPass/" + name).c_str(), CrossFadeTwoPass, s)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("CrossFade/OnePass/" + name).c_str(), CrossFadeOnePass, s, false)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("CrossFade/OnePass32/" + name).c_str(), CrossFadeOnePass, s, true)
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

}  // namespace

}  // namespace imagesaver::transition
