// What reading a photo's metadata costs, by format, and what a place-name
// look-up costs once the gazetteer is read. Each benchmark also reports the
// median and the 99th percentile of single reads (p50_us, p99_us).
#include "picture/gazetteer.h"
#include "picture/photo_metadata.h"

#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <vector>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include "../tests/support/tagged_photo.h"
#pragma GCC diagnostic pop

namespace {

using imagesaver::picture::ReadPhotoMetadata;

// A 1600 x 1200 photo with the fields a phone writes, in each format.
struct TaggedPhotos {
    // The temporary folder holds every photo file for as long as this object lives, which is the
    // whole process because Photos keeps it in a static.
    QTemporaryDir dir;
    // Every format shares the base name "photo", so Path("jpg") gives photo.jpg in the folder; the
    // same call both names a file when writing it and finds it when reading.
    QString Path(const char* extension) const { return dir.filePath(QStringLiteral("photo.") + QLatin1String(extension)); }

    TaggedPhotos()
    {
        QImage picture(1600, 1200, QImage::Format_RGB888);
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                picture.setPixel(x, y, qRgb(x % 256, y % 256, (x + y) % 256));
        // The same pixels and the same tags go into each of the four formats that Qt writes
        // itself.
        for (const char* format : {"jpg", "png", "tiff", "webp"}) {
            const QString path = Path(format);
            picture.save(path, format);
            TagPhoto(path, {{"Exif.Image.Make", "Google"},
                            {"Exif.Image.Model", "Pixel 7"},
                            {"Exif.Photo.DateTimeOriginal", "2023:01:01 12:34:56"},
                            {"Exif.Photo.OffsetTimeOriginal", "+01:00"},
                            {"Exif.GPSInfo.GPSLatitudeRef", "N"},
                            {"Exif.GPSInfo.GPSLatitude", "48/1 51/1 3000/100"},
                            {"Exif.GPSInfo.GPSLongitudeRef", "E"},
                            {"Exif.GPSInfo.GPSLongitude", "2/1 17/1 4000/100"},
                            {"Xmp.dc.title", "lang=x-default New year"}});
        }
        // The tagged JPEG is the input to the three external encoders below, so those files exist
        // only after the JPEG has been written.
        const QString jpeg = Path("jpg");
        const auto run = [](const char* tool, const QStringList& arguments) {
            // A tool that is not on PATH is skipped without a message; its output file is then
            // never made, and BM_ReadPhotoMetadata reports that format as skipped.
            if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
                return;
            QProcess process;
            process.start(QLatin1String(tool), arguments);
            // Waits at most 300000 ms (five minutes); the exit status is not checked, so only the
            // file's presence tells later code whether encoding worked.
            process.waitForFinished(300000);
        };
        run("heif-enc", {QStringLiteral("-q"), QStringLiteral("50"), jpeg, QStringLiteral("-o"), Path("heic")});
        run("avifenc", {QStringLiteral("-s"), QStringLiteral("10"), jpeg, Path("avif")});
        run("cjxl", {jpeg, Path("jxl")});
    }
};

// The function-local static builds the files once, on the first call, and all format benchmarks
// share them, so encoding never falls inside a timed loop.
const TaggedPhotos& Photos()
{
    static const TaggedPhotos photos;
    return photos;
}

// Sorts in place. The median is the element at index size/2, and p99 is at min(size-1,
// size*99/100): 10 samples give indexes 5 and 9, 1000 samples give 500 and 990. An empty vector
// sets neither counter.
void ReportPercentiles(benchmark::State& state, std::vector<double>& micros)
{
    if (micros.empty())
        return;
    std::sort(micros.begin(), micros.end());
    state.counters["p50_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
}

void BM_ReadPhotoMetadata(benchmark::State& state, const char* extension)
{
    const QString path = Photos().Path(extension);
    if (!QFileInfo::exists(path)) {
        state.SkipWithError("encoder not installed");
        return;
    }
    // This untimed read also makes sure the file's date survived encoding, so a format whose tags
    // were dropped is skipped instead of timed.
    if (!ReadPhotoMetadata(path).Taken) {
        state.SkipWithError("no date read");
        return;
    }
    std::vector<double> micros;
    for (auto _ : state) {
        // Each read gets its own timer so the percentiles can be computed; the framework itself
        // only reports the mean.
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(ReadPhotoMetadata(path));
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    ReportPercentiles(state, micros);
}
BENCHMARK_CAPTURE(BM_ReadPhotoMetadata, jpeg, "jpg")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ReadPhotoMetadata, png, "png")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ReadPhotoMetadata, tiff, "tiff")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ReadPhotoMetadata, webp, "webp")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ReadPhotoMetadata, heic, "heic")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ReadPhotoMetadata, avif, "avif")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ReadPhotoMetadata, jxl, "jxl")->Unit(benchmark::kMicrosecond);

void BM_GazetteerLookUp(benchmark::State& state)
{
    // Shared() is called before the loop, so reading the gazetteer is not part of any timed
    // look-up.
    const imagesaver::picture::TGazetteer& gazetteer = imagesaver::picture::TGazetteer::Shared();
    // The fixed seed gives the same sequence of positions on every run.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> latitude(-60, 70), longitude(-180, 180);
    std::vector<double> micros;
    for (auto _ : state) {
        // The position is drawn before the timer starts, so only NearestName is measured.
        const imagesaver::picture::TGeoPosition at{latitude(random), longitude(random)};
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(gazetteer.NearestName(at));
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    ReportPercentiles(state, micros);
}
BENCHMARK(BM_GazetteerLookUp)->Unit(benchmark::kMicrosecond);

}  // namespace
