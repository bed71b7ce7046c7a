// Loading pictures the way the show does: read, fit to a 1920 x 1080 control,
// compose and pad. Names: LoadPicture/<what>; LoadPicture/Photo6000x4000/djpeg
// runs libjpeg-turbo's own decoder (djpeg) on the same photo at the DCT scale
// the load chooses, for comparison (it includes starting the process).
// Counters: rss_MB, the process's resident memory before the loads (test
// files, libraries), and peak_MB, its peak while they ran (Linux:
// /proc/self/clear_refs resets the peak first).
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gif_lib.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "picture/picture_fitting.h"
#include "picture/picture_jpeg.h"
#include "picture/picture_loading.h"

extern char** environ;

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
void ReadPhoto(benchmark::State& state)
{
    const QString path = TestFiles().photo;
    for (auto _ : state) {
        QImage picture;
        ReadPictureFile(picture, path, Qt::black, QSize(1920, 1080));
        benchmark::DoNotOptimize(picture.constBits());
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

// djpeg at the scale the load chooses for the photo on a 1920 x 1080 control.
void DjpegPhoto(benchmark::State& state)
{
    const QString path = TestFiles().photo;
    const QSize fitted = *FittedPictureSize(QSize(6000, 4000), QSize(1920, 1080), false);
    const std::string scale = std::to_string(ChooseJpegScale(QSize(6000, 4000), fitted)) + "/8";
    const std::string file = QFile::encodeName(path).toStdString();
    std::vector<std::string> args = {"djpeg", "-scale", scale, "-outfile", "/dev/null", file};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto _ : state) {
        pid_t pid = 0;
        if (posix_spawnp(&pid, "djpeg", nullptr, nullptr, argv.data(), environ) != 0) {
            state.SkipWithError("djpeg is not installed");
            return;
        }
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("djpeg failed");
            return;
        }
    }
    state.SetLabel("scale " + scale);
}

}  // namespace

BENCHMARK(LoadPhoto)->Name("LoadPicture/Photo6000x4000")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ReadPhoto)->Name("LoadPicture/Photo6000x4000/read")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(DjpegPhoto)->Name("LoadPicture/Photo6000x4000/djpeg")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(LoadJpeg)->Name("LoadPicture/Jpeg1920x1080")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(LoadGif)->Name("LoadPicture/Gif1920x1080")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(LoadBmp)->Name("LoadPicture/Bmp1920x1080")->Unit(benchmark::kMillisecond)->UseRealTime();
