// Screen-filling layouts. BlurredBackdrop/<screen> builds the blurred,
// darkened backdrop of a portrait photo fitted to a landscape screen (the
// case that leaves the widest bars, where the photo covers least of it),
// 1080p and 4K. ComposeLayout/<layout>/
// <screen> runs the whole composition of such a photo, already read at its
// fitted size, for Fit, Fill and Blur: fitting or filling, backdrop, copy.
// MotionFrame/<format>/<screen> draws one frame of slow motion: a framing
// at 1.1 zoom, at a fractional position, of a composed picture scaled over
// the whole frame, with a caption's pixels put back on top. The show draws
// its moving frames 32-bit (the composed picture converted once per hold);
// the 24-bit case is what drawing straight from the composed picture costs.
// Counter cpu_ms: processor time per run of all the process's threads (Qt
// may enlarge on threads of its own), which stays comparable on a busy
// machine where the wall time does not.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include <sys/resource.h>

#include "picture/picture_blur.h"
#include "picture/picture_composer.h"
#include "picture/picture_layout.h"
#include "picture/slow_motion.h"

using imagesaver::picture::TPictureComposer;
using imagesaver::picture::TPictureLayout;

namespace {

double CpuMilliseconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

QImage BusyPicture(QSize size)
{
    QImage image(size, QImage::Format_RGB888);
    for (int y = 0; y < image.height(); ++y) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < image.width() * 3; ++x)
            row[x] = uchar((x * 37 + y * 11 + (x * x >> 3)) ^ (y * 5));
    }
    return image;
}

// A 2:3 portrait photo fitted to the screen's height.
QSize PortraitFitted(QSize screen)
{
    return QSize(screen.height() * 2 / 3, screen.height());
}

void Backdrop(benchmark::State& state, QSize screen)
{
    const QImage picture = BusyPicture(PortraitFitted(screen));
    // The show leaves out what the picture covers, centred.
    const QRect covered(QPoint((screen.width() - picture.width()) / 2, 0), picture.size());
    const double cpuBefore = CpuMilliseconds();
    for (auto _ : state)
        benchmark::DoNotOptimize(imagesaver::picture::BlurredBackdrop(picture, screen, covered));
    state.counters["cpu_ms"] = (CpuMilliseconds() - cpuBefore) / double(state.iterations());
}

class LayoutComposer : public TPictureComposer {
public:
    using TPictureComposer::ComposeBackground;
    using TPictureComposer::FillPictureToControl;
    using TPictureComposer::FitPictureToControl;
};

void Compose(benchmark::State& state, TPictureLayout layout, QSize screen)
{
    // Read as the show reads it: fitted into the size the layout asks for.
    const QSize read = layout == TPictureLayout::Fill ? imagesaver::picture::FillReadSize(screen, 15) : screen;
    const QImage picture = BusyPicture(QSize(read.height() * 2 / 3, read.height()));
    LayoutComposer composer;
    composer.ControlSize = screen;
    composer.Layout = layout;
    const double cpuBefore = CpuMilliseconds();
    for (auto _ : state) {
        composer.Picture = picture;
        if (layout == TPictureLayout::Fill)
            composer.FillPictureToControl();
        else
            composer.FitPictureToControl();
        composer.ComposeBackground();
        benchmark::DoNotOptimize(composer.Picture);
    }
    state.counters["cpu_ms"] = (CpuMilliseconds() - cpuBefore) / double(state.iterations());
}

void MotionFrame(benchmark::State& state, QImage::Format format, QSize screen)
{
    const QImage source = BusyPicture(screen).convertToFormat(format);
    QImage captioned = source.copy();
    {
        // A caption's worth of pixels: a line of small marks at the foot.
        QPainter painter(&captioned);
        for (int x = 20; x < screen.width() / 3; x += 14)
            painter.fillRect(x, screen.height() - 60, 9, screen.height() / 40, Qt::white);
    }
    const imagesaver::picture::TOverlayPixels overlay = imagesaver::picture::OverlayPixels(captioned, source);
    QImage target;
    const QRectF view(37.25, 21.5, screen.width() / 1.1, screen.height() / 1.1);
    const double cpuBefore = CpuMilliseconds();
    for (auto _ : state) {
        imagesaver::picture::RenderMotionFrame(source, view, overlay, target);
        benchmark::DoNotOptimize(target.constBits());
    }
    state.counters["cpu_ms"] = (CpuMilliseconds() - cpuBefore) / double(state.iterations());
}

}  // namespace

BENCHMARK_CAPTURE(Backdrop, hd, QSize(1920, 1080))->Name("BlurredBackdrop/1920x1080")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Backdrop, uhd, QSize(3840, 2160))->Name("BlurredBackdrop/3840x2160")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Compose, fit_hd, TPictureLayout::Fit, QSize(1920, 1080))->Name("ComposeLayout/Fit/1920x1080")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Compose, fill_hd, TPictureLayout::Fill, QSize(1920, 1080))->Name("ComposeLayout/Fill/1920x1080")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Compose, blur_hd, TPictureLayout::Blur, QSize(1920, 1080))->Name("ComposeLayout/Blur/1920x1080")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Compose, fit_uhd, TPictureLayout::Fit, QSize(3840, 2160))->Name("ComposeLayout/Fit/3840x2160")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Compose, fill_uhd, TPictureLayout::Fill, QSize(3840, 2160))->Name("ComposeLayout/Fill/3840x2160")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Compose, blur_uhd, TPictureLayout::Blur, QSize(3840, 2160))->Name("ComposeLayout/Blur/3840x2160")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(MotionFrame, rgb32_hd, QImage::Format_RGB32, QSize(1920, 1080))->Name("MotionFrame/rgb32/1920x1080")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(MotionFrame, rgb32_uhd, QImage::Format_RGB32, QSize(3840, 2160))->Name("MotionFrame/rgb32/3840x2160")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(MotionFrame, rgb888_hd, QImage::Format_RGB888, QSize(1920, 1080))->Name("MotionFrame/rgb888/1920x1080")->Unit(benchmark::kMillisecond);
