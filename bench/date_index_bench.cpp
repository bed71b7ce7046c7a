// What building the date index of a photo library costs: the first build
// (every photo's metadata read) and a second start (every date taken from
// the index file). IMAGESAVER_BENCH_LIBRARY names a folder to index (walked
// with its sub-folders, e.g. scripts/show-timing.sh -L 100000's library);
// without it, 2,000 links to a photo with a date and a position. Counters:
// photos, first_build_s, second_start_s (index file read and every photo
// looked at), index_read_ms (the file alone), index_bytes. The worker runs
// at normal priority here, to measure its work rather than the machine's
// other load.
#include "picture/date_index_file.h"
#include "picture/photo_date_index.h"
#include "../tests/support/program_picture_extensions.h"
#include "settings/picture_walk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <unistd.h>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include "../tests/support/tagged_photo.h"
#pragma GCC diagnostic pop

namespace {

using imagesaver::picture::TPhotoDateIndex;
using TClock = std::chrono::steady_clock;

QStringList GeneratedLibrary(const QTemporaryDir& dir)
{
    const QString original = dir.filePath(QStringLiteral("original.jpg"));
    QImage(640, 480, QImage::Format_RGB888).save(original, "jpg");
    TagPhoto(original, {{"Exif.Image.Model", "Pixel 7"},
                        {"Exif.Photo.DateTimeOriginal", "2019:07:14 12:34:56"},
                        {"Exif.GPSInfo.GPSLatitudeRef", "N"},
                        {"Exif.GPSInfo.GPSLatitude", "48/1 51/1 3000/100"}});
    QStringList paths;
    for (int folder = 0; folder < 20; ++folder) {
        QDir().mkpath(dir.filePath(QString::number(folder)));
        for (int n = 0; n < 100; ++n) {
            const QString path = dir.filePath(QStringLiteral("%1/IMG_%2.jpg").arg(folder).arg(n));
            if (::link(QFile::encodeName(original).constData(), QFile::encodeName(path).constData()) == 0)
                paths << path;
        }
    }
    return paths;
}

double Seconds(TClock::time_point since) { return std::chrono::duration<double>(TClock::now() - since).count(); }

void BM_DateIndexBuild(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString library = qEnvironmentVariable("IMAGESAVER_BENCH_LIBRARY");
    const QStringList paths =
        library.isEmpty() ? GeneratedLibrary(dir)
                          : imagesaver::settings::WalkPicturesNow({{QDir(library).absolutePath() + QLatin1Char('/'),
                                                                     {true, true, {}}}}, imagesaver::test::ProgramPictureExtensions());
    const TPhotoDateIndex::TSource source{[&paths] { return paths.size(); }, [&paths](qsizetype i) { return paths.at(i); },
                                          [] { return true; }};
    const QString indexFile = dir.filePath(QStringLiteral("cache/dates.idx"));
    for (auto _ : state) {
        QFile::remove(indexFile);
        auto start = TClock::now();
        {
            TPhotoDateIndex index(source, indexFile, TPhotoDateIndex::ReadPhoto, false);
            index.WaitUntilComplete(24 * 3600 * 1000);
        }
        state.counters["first_build_s"] = Seconds(start);
        start = TClock::now();
        {
            TPhotoDateIndex index(source, indexFile, TPhotoDateIndex::ReadPhoto, false);
            index.WaitUntilComplete(24 * 3600 * 1000);
        }
        state.counters["second_start_s"] = Seconds(start);
        start = TClock::now();
        benchmark::DoNotOptimize(imagesaver::picture::LoadDateIndex(indexFile));
        state.counters["index_read_ms"] = Seconds(start) * 1000;
    }
    state.counters["photos"] = static_cast<double>(paths.size());
    state.counters["index_bytes"] = static_cast<double>(QFileInfo(indexFile).size());
}
BENCHMARK(BM_DateIndexBuild)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
