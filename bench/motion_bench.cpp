// Slow motion. MotionFrame/<format>/<screen> draws one frame of a hold's
// drift: a framing at 1.1 zoom, at a fractional position, of a composed
// picture scaled over the whole frame, with a caption's pixels copied back on
// top. The show draws its moving frames 32-bit (the composed picture is
// converted once per hold); the 24-bit case is what drawing straight from
// the composed picture would cost. Counter cpu_ms as in the layout
// benchmarks: processor time of all the process's threads per frame.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include <sys/resource.h>

#include "picture/slow_motion.h"

namespace {

double CpuMilliseconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

QImage BusyPicture(QSize size, QImage::Format format)
{
    QImage image(size, QImage::Format_RGB888);
    for (int y = 0; y < image.height(); ++y) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < image.width() * 3; ++x)
            row[x] = uchar((x * 37 + y * 11 + (x * x >> 3)) ^ (y * 5));
    }
    return image.convertToFormat(format);
}

void MotionFrame(benchmark::State& state, QImage::Format format, QSize screen)
{
    const QImage source = BusyPicture(screen, format);
    QImage captioned = source.copy();
    // A caption's worth of pixels: a line of small marks at the foot.
    {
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

BENCHMARK_CAPTURE(MotionFrame, rgb888/1080p, QImage::Format_RGB888, QSize(1920, 1080))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(MotionFrame, rgb888/4k, QImage::Format_RGB888, QSize(3840, 2160))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(MotionFrame, rgb32/1080p, QImage::Format_RGB32, QSize(1920, 1080))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(MotionFrame, rgb32/4k, QImage::Format_RGB32, QSize(3840, 2160))->Unit(benchmark::kMillisecond);
