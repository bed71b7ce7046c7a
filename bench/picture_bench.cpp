// Loading pictures the way the show does: read, fit to a 1920 x 1080 control,
// compose and pad. Names: LoadPicture/<what>; LoadPicture/Photo6000x4000/djpeg
// runs libjpeg-turbo's own decoder (djpeg) on the same photo at the DCT scale
// the load chooses, for comparison (it includes starting the process).
// ReadFitted/<format> reads a 12 MP HEIC, AVIF and JPEG XL and a 24 MP DNG
// (made at start with heif-enc, avifenc, cjxl and libtiff) fitted to
// 1920 x 1080, and ReadFitted/<format>/<tool> runs the format's reference
// decoder on the same file, side by side: heif-convert and avifdec to Y4M,
// djxl to PPM (all without fitting, with process start), simple_dcraw -e
// (LibRaw's preview extraction, which writes the JPEG without decoding it).
// Counter cpu_ms: processor time per read of all the process's threads (or
// of the reference decoder's process), which stays comparable on a busy
// machine where the wall time does not.
// ReadProfiled/<profile>/<screen> reads a 12 MP photo JPEG fitted to a
// full-HD and a 4K screen, untagged and with a Display P3 or an Adobe RGB
// profile embedded (the same pixels): the difference is what converting its
// colours costs. ReadProfiled/ConverterSetup makes the converter for the
// Display P3 profile, as each profiled read does once.
// ReadProfiled/ConversionAlone/<size> converts a fitted photo of that size
// from Display P3 to sRGB, the part of the profiled read that the untagged
// one does not do.
// ShrinkPicture/<from>to<to> shrinks a busy picture by area averaging, as a
// JPEG decoded at the nearest larger DCT scale is fitted to a 4K and a 1080p
// screen.
// CancelRead/Heic measures how long a read of the 12 MP HEIC takes to end
// once its cancellation flag is set mid-decode.
// Counters: rss_MB, the process's resident memory before the loads (test
// files, libraries), and peak_MB, its peak while they ran (Linux:
// /proc/self/clear_refs resets the peak first).
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gif_lib.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "picture/picture_colour.h"
#include "picture/picture_composer.h"
#include "picture/picture_fitting.h"
#include "picture/picture_jpeg.h"
#include "picture/picture_reading.h"
#include "../tests/picture/colour_profiles.h"
#include "picture/picture_resample.h"
#include "../tests/picture/dng_writer.h"

extern char** environ;

using imagesaver::picture::ChooseJpegScale;
using imagesaver::picture::FittedPictureSize;
using imagesaver::picture::ReadPictureFile;
using imagesaver::picture::TReadResult;
using imagesaver::picture::TPictureComposer;
using imagesaver::picture::WriteMinimalDng;

namespace {

// The show's composer for a full-HD screen.
TPictureComposer BenchComposer()
{
    TPictureComposer composer;
    composer.ControlSize = QSize(1920, 1080);
    composer.ControlColor = Qt::black;
    composer.ShrinkToFit = true;
    return composer;
}

// Smooth gradients with fine noise, which compresses about like a photo.
QImage PhotoLike(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB888);
    std::uint32_t state = 12345;
    for (int y = 0; y < h; ++y) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < w; ++x) {
            state = state * 1664525u + 1013904223u;
            const int noise = int(state >> 28) - 8;
            row[x * 3] = uchar(std::clamp(x * 255 / w + noise, 0, 255));
            row[x * 3 + 1] = uchar(std::clamp(y * 255 / h + noise, 0, 255));
            row[x * 3 + 2] = uchar(std::clamp(((x + y) / 7) % 256 + noise, 0, 255));
        }
    }
    return image;
}

bool WriteGif(const QString& path, const QImage& rgb)
{
    // A 6x6x6 colour cube palette, which is what a converter might give.
    int error = 0;
    GifFileType* gif = EGifOpenFileName(QFile::encodeName(path).constData(), false, &error);
    if (!gif)
        return false;
    GifColorType colors[256] = {};
    for (int i = 0; i < 216; ++i)
        colors[i] = {GifByteType((i / 36) * 51), GifByteType((i / 6 % 6) * 51), GifByteType((i % 6) * 51)};
    ColorMapObject* map = GifMakeMapObject(256, colors);
    bool ok = EGifPutScreenDesc(gif, rgb.width(), rgb.height(), 8, 0, map) == GIF_OK &&
              EGifPutImageDesc(gif, 0, 0, rgb.width(), rgb.height(), false, nullptr) == GIF_OK;
    std::vector<GifPixelType> line(std::size_t(rgb.width()));
    for (int y = 0; ok && y < rgb.height(); ++y) {
        const uchar* row = rgb.constScanLine(y);
        for (int x = 0; x < rgb.width(); ++x)
            line[std::size_t(x)] = GifPixelType((row[x * 3] / 51) * 36 + (row[x * 3 + 1] / 51) * 6 + row[x * 3 + 2] / 51);
        ok = EGifPutLine(gif, line.data(), rgb.width()) == GIF_OK;
    }
    GifFreeMapObject(map);
    EGifCloseFile(gif, &error);
    return ok;
}

struct Files {
    QTemporaryDir dir;
    QString photo, jpeg, gif, bmp;
    Files()
    {
        photo = dir.filePath(QStringLiteral("photo.jpg"));
        PhotoLike(6000, 4000).save(photo, "JPG", 90);
        const QImage screen = PhotoLike(1920, 1080);
        jpeg = dir.filePath(QStringLiteral("screen.jpg"));
        screen.save(jpeg, "JPG", 90);
        bmp = dir.filePath(QStringLiteral("screen.bmp"));
        screen.save(bmp, "BMP");
        gif = dir.filePath(QStringLiteral("screen.gif"));
        WriteGif(gif, screen);
    }
};

Files& TestFiles()
{
    static Files files;
    return files;
}

long StatusKilobytes(const char* key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(int(std::strlen(key))).trimmed().split(' ').value(0).toLong();
    return 0;
}

void ResetPeak()
{
    if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}

void LoadInto(benchmark::State& state, const QString& path)
{
    TPictureComposer warm = BenchComposer();
    if (!warm.LoadPictureFile(path)) {
        state.SkipWithError("the picture does not load");
        return;
    }
    ResetPeak();
    const long before = StatusKilobytes("VmRSS:");
    for (auto _ : state) {
        TPictureComposer control = BenchComposer();
        benchmark::DoNotOptimize(control.LoadPictureFile(path));
        benchmark::DoNotOptimize(control.Picture.constBits());
    }
    state.counters["rss_MB"] = double(before) / 1024.0;
    state.counters["peak_MB"] = double(StatusKilobytes("VmHWM:")) / 1024.0;
}

// The reading half alone, at the scale the fit allows.
void ReadPhoto(benchmark::State& state, QSize screen)
{
    const QString path = TestFiles().photo;
    for (auto _ : state) {
        const TReadResult read = ReadPictureFile({path, Qt::black, screen});
        benchmark::DoNotOptimize(read ? read->Picture.constBits() : nullptr);
    }
}

void LoadPhoto(benchmark::State& state)
{
    LoadInto(state, TestFiles().photo);
}
void LoadJpeg(benchmark::State& state)
{
    LoadInto(state, TestFiles().jpeg);
}
void LoadGif(benchmark::State& state)
{
    LoadInto(state, TestFiles().gif);
}
void LoadBmp(benchmark::State& state)
{
    LoadInto(state, TestFiles().bmp);
}

// Processor time used so far by the process's threads or by its finished
// children, in milliseconds.
double CpuMilliseconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// Runs `args` (the program first) to its end once per iteration.
void RunEachIteration(benchmark::State& state, std::vector<std::string> args)
{
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    const double cpuBefore = CpuMilliseconds(RUSAGE_CHILDREN);
    for (auto _ : state) {
        pid_t pid = 0;
        if (posix_spawnp(&pid, argv[0], &quiet, nullptr, argv.data(), environ) != 0) {
            state.SkipWithError((args[0] + " is not installed").c_str());
            break;
        }
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError((args[0] + " failed").c_str());
            break;
        }
    }
    posix_spawn_file_actions_destroy(&quiet);
    if (state.iterations() > 0)
        state.counters["cpu_ms"] = (CpuMilliseconds(RUSAGE_CHILDREN) - cpuBefore) / double(state.iterations());
}

// djpeg at the scale the load chooses for the photo on a 1920 x 1080 control.
void DjpegPhoto(benchmark::State& state)
{
    const QString path = TestFiles().photo;
    const QSize fitted = *FittedPictureSize(QSize(6000, 4000), QSize(1920, 1080), false);
    const std::string scale = std::to_string(ChooseJpegScale(QSize(6000, 4000), fitted)) + "/8";
    RunEachIteration(state, {"djpeg", "-scale", scale, "-outfile", "/dev/null", QFile::encodeName(path).toStdString()});
    state.SetLabel("scale " + scale);
}

// The 12 MP photo, untagged or with `icc` in an APP2 marker after SOI.
QString ProfiledPhoto(const QByteArray& icc)
{
    static QTemporaryDir dir;
    static QByteArray plain;
    if (plain.isEmpty()) {
        QBuffer buffer(&plain);
        buffer.open(QIODevice::WriteOnly);
        PhotoLike(4000, 3000).save(&buffer, "JPG", 90);
    }
    QByteArray bytes = plain;
    if (!icc.isEmpty()) {
        const QByteArray body = QByteArray("ICC_PROFILE\0\1\1", 14) + icc;
        QByteArray marker("\xff\xe2", 2);
        marker.append(char((body.size() + 2) >> 8)).append(char((body.size() + 2) & 0xff));
        bytes.insert(2, marker + body);
    }
    const QString path = dir.filePath(icc.isEmpty() ? QStringLiteral("plain.jpg") : QStringLiteral("profiled.jpg"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QString();
    return path;
}

void ReadProfiled(benchmark::State& state, const QByteArray& profile, QSize screen)
{
    const QString path = ProfiledPhoto(profile);
    benchmark::DoNotOptimize(ReadPictureFile({path, Qt::black, screen}));
    const double cpuBefore = CpuMilliseconds(RUSAGE_SELF);
    for (auto _ : state) {
        const TReadResult read = ReadPictureFile({path, Qt::black, screen});
        benchmark::DoNotOptimize(read ? read->Picture.constBits() : nullptr);
    }
    state.counters["cpu_ms"] = (CpuMilliseconds(RUSAGE_SELF) - cpuBefore) / double(state.iterations());
}

// Phone and camera formats, each made once, when first asked for.
enum class Format { Heic, Avif, Jxl, Dng };

bool RunQuietly(std::vector<std::string> args)
{
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const bool started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    return started && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

QString FormatFile(Format format)
{
    static QTemporaryDir dir;
    static QString made[4];
    QString& path = made[int(format)];
    if (!path.isEmpty())
        return path;
    const QString source = dir.filePath(QStringLiteral("photo12.png"));
    if (!QFile::exists(source))
        PhotoLike(4000, 3000).save(source, "PNG", 10);
    const std::string in = QFile::encodeName(source).toStdString();
    QString out;
    bool ok = false;
    switch (format) {
    case Format::Heic:
        out = dir.filePath(QStringLiteral("photo12.heic"));
        ok = RunQuietly({"heif-enc", "-q", "80", in, "-o", QFile::encodeName(out).toStdString()});
        break;
    case Format::Avif:
        out = dir.filePath(QStringLiteral("photo12.avif"));
        ok = RunQuietly({"avifenc", "-s", "9", "-j", "2", in, QFile::encodeName(out).toStdString()});
        break;
    case Format::Jxl:
        out = dir.filePath(QStringLiteral("photo12.jxl"));
        ok = RunQuietly({"cjxl", "-q", "85", "-e", "3", in, QFile::encodeName(out).toStdString()});
        break;
    case Format::Dng: {
        // A 24 MP sensor with a full-size preview, as cameras write them.
        out = dir.filePath(QStringLiteral("photo24.dng"));
        const QImage photo = PhotoLike(6000, 4000);
        ok = WriteMinimalDng(out, photo, photo, 1, 90);
        break;
    }
    }
    if (ok)
        path = out;
    return path;
}

void ReadFitted(benchmark::State& state, Format format)
{
    const QString path = FormatFile(format);
    if (path.isEmpty()) {
        state.SkipWithError("the file could not be made (encoder missing?)");
        return;
    }
    if (const TReadResult warm = ReadPictureFile({path, Qt::black, QSize(1920, 1080)}); !warm) {
        state.SkipWithError(qPrintable(warm.Failure().Text()));
        return;
    }
    ResetPeak();
    const long before = StatusKilobytes("VmRSS:");
    const double cpuBefore = CpuMilliseconds(RUSAGE_SELF);
    for (auto _ : state) {
        const TReadResult read = ReadPictureFile({path, Qt::black, QSize(1920, 1080)});
        benchmark::DoNotOptimize(read ? read->Picture.constBits() : nullptr);
    }
    state.counters["cpu_ms"] = (CpuMilliseconds(RUSAGE_SELF) - cpuBefore) / double(state.iterations());
    state.counters["rss_MB"] = double(before) / 1024.0;
    state.counters["peak_MB"] = double(StatusKilobytes("VmHWM:")) / 1024.0;
}

void ReferenceDecoder(benchmark::State& state, Format format)
{
    const QString path = FormatFile(format);
    if (path.isEmpty()) {
        state.SkipWithError("the file could not be made (encoder missing?)");
        return;
    }
    const std::string in = QFile::encodeName(path).toStdString();
    const std::string out = "/tmp/imagesaver-bench-" + std::to_string(::getpid());
    switch (format) {
    case Format::Heic:
        RunEachIteration(state, {"heif-convert", "--quiet", in, out + ".y4m"});
        break;
    case Format::Avif:
        RunEachIteration(state, {"avifdec", in, out + ".y4m"});
        break;
    case Format::Jxl:
        RunEachIteration(state, {"djxl", in, out + ".ppm", "--quiet"});
        break;
    case Format::Dng:
        RunEachIteration(state, {"simple_dcraw", "-e", in});
        break;
    }
    for (const char* ending : {".y4m", ".ppm"})
        std::remove((out + ending).c_str());
}

// From setting the flag to the read's return, mid-way through a decode.
void CancelRead(benchmark::State& state, Format format)
{
    const QString path = FormatFile(format);
    if (path.isEmpty()) {
        state.SkipWithError("the file could not be made (encoder missing?)");
        return;
    }
    for (auto _ : state) {
        std::atomic<bool> cancelled{false};
        std::chrono::steady_clock::time_point ended;
        std::thread reader([&] {
            benchmark::DoNotOptimize(ReadPictureFile({path, Qt::black, QSize(), &cancelled}));
            ended = std::chrono::steady_clock::now();
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        const auto set = std::chrono::steady_clock::now();
        cancelled = true;
        reader.join();
        state.SetIterationTime(std::chrono::duration<double>(std::max(ended, set) - set).count());
    }
    // Abandoned decodes finish in the background; let them before the next
    // benchmark measures anything.
    std::this_thread::sleep_for(std::chrono::seconds(2));
}

}  // namespace

void Shrink(benchmark::State& state, QSize from, QSize to)
{
    QImage busy(from, QImage::Format_RGB888);
    for (int y = 0; y < busy.height(); ++y) {
        uchar* row = busy.scanLine(y);
        for (int x = 0; x < busy.width() * 3; ++x)
            row[x] = uchar((x * 37 + y * 11 + (x * x >> 3)) ^ (y * 5));
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(imagesaver::picture::ShrinkPicture(busy, to));
}
void ConvertColours(benchmark::State& state, QSize size)
{
    const QImage photo = PhotoLike(size.width(), size.height()).convertToFormat(QImage::Format_RGB888);
    imagesaver::picture::PictureColour p3;
    p3.Icc = imagesaver::picture::test::DisplayP3Profile();
    const imagesaver::picture::PictureColourConverter converter(p3);
    QImage picture = photo.copy();
    for (auto _ : state) {
        converter.Convert8BitPicture(picture);
        benchmark::DoNotOptimize(picture.constBits());
    }
}
BENCHMARK_CAPTURE(ConvertColours, fittedHd, QSize(1440, 1080))->Name("ReadProfiled/ConversionAlone/1440x1080")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ConvertColours, fitted4k, QSize(2880, 2160))->Name("ReadProfiled/ConversionAlone/2880x2160")->Unit(benchmark::kMillisecond);
// Making the converter for a picture's profile, which each profiled read does once.
void MakeConverter(benchmark::State& state)
{
    imagesaver::picture::PictureColour p3;
    p3.Icc = imagesaver::picture::test::DisplayP3Profile();
    for (auto _ : state) {
        const imagesaver::picture::PictureColourConverter converter(p3);
        benchmark::DoNotOptimize(&converter);
    }
}
BENCHMARK(MakeConverter)->Name("ReadProfiled/ConverterSetup")->Unit(benchmark::kMicrosecond);
// The same for an HDR picture (BT.2020 primaries, PQ levels), as an AVIF,
// HEIF or JPEG XL from a phone carries it.
void MakeHdrConverter(benchmark::State& state)
{
    imagesaver::picture::PictureColour pq;
    pq.Primaries = 9;
    pq.Transfer = 16;
    for (auto _ : state) {
        const imagesaver::picture::PictureColourConverter converter(pq);
        benchmark::DoNotOptimize(&converter);
    }
}
BENCHMARK(MakeHdrConverter)->Name("ReadProfiled/ConverterSetup/Pq")->Unit(benchmark::kMicrosecond);

BENCHMARK_CAPTURE(Shrink, to4k, QSize(3750, 2500), QSize(3240, 2160))->Name("ShrinkPicture/3750x2500to3240x2160")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Shrink, to1080, QSize(2250, 1500), QSize(1620, 1080))->Name("ShrinkPicture/2250x1500to1620x1080")->Unit(benchmark::kMillisecond);

BENCHMARK(LoadPhoto)->Name("LoadPicture/Photo6000x4000")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(ReadPhoto, hd, QSize(1920, 1080))->Name("LoadPicture/Photo6000x4000/read")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(ReadPhoto, uhd, QSize(3840, 2160))->Name("LoadPicture/Photo6000x4000/read3840x2160")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(DjpegPhoto)->Name("LoadPicture/Photo6000x4000/djpeg")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(LoadJpeg)->Name("LoadPicture/Jpeg1920x1080")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(LoadGif)->Name("LoadPicture/Gif1920x1080")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(LoadBmp)->Name("LoadPicture/Bmp1920x1080")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(ReadProfiled, plain_hd, QByteArray(), QSize(1920, 1080))->Name("ReadProfiled/Untagged/1920x1080")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(ReadProfiled, p3_hd, imagesaver::picture::test::DisplayP3Profile(), QSize(1920, 1080))->Name("ReadProfiled/DisplayP3/1920x1080")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(ReadProfiled, adobe_hd, imagesaver::picture::test::AdobeRgbProfile(), QSize(1920, 1080))->Name("ReadProfiled/AdobeRGB/1920x1080")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(ReadProfiled, plain_4k, QByteArray(), QSize(3840, 2160))->Name("ReadProfiled/Untagged/3840x2160")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(ReadProfiled, p3_4k, imagesaver::picture::test::DisplayP3Profile(), QSize(3840, 2160))->Name("ReadProfiled/DisplayP3/3840x2160")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(ReadProfiled, adobe_4k, imagesaver::picture::test::AdobeRgbProfile(), QSize(3840, 2160))->Name("ReadProfiled/AdobeRGB/3840x2160")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(ReadFitted, heic, Format::Heic)->Name("ReadFitted/Heic4000x3000")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(ReferenceDecoder, heic, Format::Heic)->Name("ReadFitted/Heic4000x3000/heif-convert")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(ReadFitted, avif, Format::Avif)->Name("ReadFitted/Avif4000x3000")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(ReferenceDecoder, avif, Format::Avif)->Name("ReadFitted/Avif4000x3000/avifdec")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(ReadFitted, jxl, Format::Jxl)->Name("ReadFitted/Jxl4000x3000")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(ReferenceDecoder, jxl, Format::Jxl)->Name("ReadFitted/Jxl4000x3000/djxl")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(ReadFitted, dng, Format::Dng)->Name("ReadFitted/Dng6000x4000")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(ReferenceDecoder, dng, Format::Dng)->Name("ReadFitted/Dng6000x4000/simple_dcraw-e")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(CancelRead, heic, Format::Heic)->Name("CancelRead/Heic4000x3000")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
