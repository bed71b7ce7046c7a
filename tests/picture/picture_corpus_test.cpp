// Real pictures nobody here wrote: each one reads correctly or fails cleanly
// with a reason (no crash, no hang, no exception).
#include "picture/picture_bmp.h"
#include "picture/picture_gif.h"
#include "picture/picture_reading.h"
#include "picture_test_files.h"
#include "picture/picture_resample.h"
#include "picture/picture_row_sink.h"
#include "../support/image_difference.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>

#include <vector>

namespace imagesaver::picture {

namespace {

const QString kData = QStringLiteral(IMAGESAVER_TEST_DATA "/pictures/");

QStringList FilesIn(const QString& folder, const QStringList& patterns)
{
    QStringList files;
    for (const QString& name : QDir(kData + folder).entryList(patterns, QDir::Files, QDir::Name))
        files << kData + folder + QLatin1Char('/') + name;
    return files;
}

enum class Outcome { Read, Failed };

// Reads `path` and checks the invariants of a successful read.
Outcome ReadCleanly(const QString& path, QImage& picture)
{
    const TReadResult read = ReadPictureFile({path, kFill});
    if (!read) {
        EXPECT_FALSE(read.Failure().Reason.isEmpty()) << path.toStdString();
        return Outcome::Failed;
    }
    EXPECT_FALSE(read->Picture.isNull()) << path.toStdString();
    EXPECT_EQ(read->Picture.format(), QImage::Format_RGB888) << path.toStdString();
    picture = read->Picture;
    return Outcome::Read;
}

}  // namespace

TEST(PictureCorpus, JpegReferencePicturesMatchTheirPngs)
{
    int compared = 0;
    for (const QString& path : FilesIn(QStringLiteral("jpeg/reftest"), {QStringLiteral("*.jpg")})) {
        SCOPED_TRACE(path.toStdString());
        QImage picture;
        const Outcome outcome = ReadCleanly(path, picture);
        const QString png = path.left(path.size() - 3) + QStringLiteral("png");
        const QImage expected(png, "PNG");
        if (path.endsWith(QLatin1String("jpg-size-6x6.jpg"))) {
            EXPECT_EQ(outcome, Outcome::Failed);  // a PNG under a JPEG name
            continue;
        }
        ASSERT_EQ(outcome, Outcome::Read);
        if (expected.isNull())
            continue;
        ASSERT_EQ(picture.size(), expected.size());
        EXPECT_LT(CompareImages(picture, expected).Mean, 3.0);
        ++compared;
    }
    EXPECT_GT(compared, 20);
}

TEST(PictureCorpus, LibjpegTestImages)
{
    for (const char* name : {"testorig.jpg", "testimgari.jpg", "testimgint.jpg"}) {
        QImage picture;
        ASSERT_EQ(ReadCleanly(kData + QStringLiteral("jpeg/") + QLatin1String(name), picture), Outcome::Read) << name;
        EXPECT_EQ(picture.size(), QSize(227, 149)) << name;
    }
    QImage picture;
    EXPECT_EQ(ReadCleanly(kData + QStringLiteral("jpeg/monkey12.jpg"), picture), Outcome::Failed);  // 12-bit samples
}

TEST(PictureCorpus, MalformedJpegsFailCleanly)
{
    const QStringList files = FilesIn(QStringLiteral("jpeg/crashtest"), {QStringLiteral("*.jpg")});
    ASSERT_GT(files.size(), 50);
    int failed = 0;
    for (const QString& path : files) {
        QImage picture;
        if (ReadCleanly(path, picture) == Outcome::Failed)
            ++failed;
    }
    EXPECT_GT(failed, files.size() / 2);
    QImage picture;
    EXPECT_EQ(ReadCleanly(kData + QStringLiteral("jpeg/crashtest/max_size.jpg"), picture), Outcome::Failed);
    EXPECT_EQ(ReadCleanly(kData + QStringLiteral("jpeg/crashtest/empty.jpg"), picture), Outcome::Failed);
}

// Camera photos with every Exif orientation (small copies keeping each
// file's own Exif segment) all read as the same upright picture.
TEST(PictureCorpus, ExifOrientationExamplesShowUpright)
{
    for (const char* kind : {"Landscape", "Portrait"}) {
        QImage upright;
        ASSERT_EQ(ReadCleanly(kData + QStringLiteral("jpeg/exif/%1_1.jpg").arg(QLatin1String(kind)), upright), Outcome::Read);
        for (int orientation = 0; orientation <= 8; ++orientation) {
            SCOPED_TRACE(testing::Message() << kind << "_" << orientation);
            QImage picture;
            ASSERT_EQ(ReadCleanly(kData + QStringLiteral("jpeg/exif/%1_%2.jpg").arg(QLatin1String(kind)).arg(orientation), picture), Outcome::Read);
            ASSERT_EQ(picture.size(), upright.size());
            EXPECT_LT(CompareImages(picture, upright).Mean, 8.0);
        }
        // Small copies re-encoded apart differ a little; a wrong turn differs a lot.
        EXPECT_GT(CompareImages(upright.mirrored(true, false), upright).Mean, 16.0);
        EXPECT_GT(CompareImages(upright.mirrored(false, true), upright).Mean, 16.0);
    }
}

// Qt's reader is the BMP decoder; its recorded results on this suite say
// which files it reads, and a read BMP arrives as a 24-bit picture. Qt also
// "reads" two files whose pixel data ends early (the OS/2 file's short
// palette shifts the pixel data past the end); those fail.
TEST(PictureCorpus, BmpSuiteFollowsTheReader)
{
    const QStringList endEarly = {QStringLiteral("b/shortfile.bmp"), QStringLiteral("q/pal8os2sp.bmp")};
    QFile results(kData + QStringLiteral("bmp/qt6.4.2-results.txt"));
    ASSERT_TRUE(results.open(QIODevice::ReadOnly | QIODevice::Text));
    QTextStream in(&results);
    int checked = 0;
    while (!in.atEnd()) {
        const QStringList fields = in.readLine().split(QLatin1Char('\t'));
        if (fields.size() < 3 || fields[1].startsWith(QLatin1String("x/")))
            continue;
        const QString path = kData + QStringLiteral("bmp/") + fields[1];
        SCOPED_TRACE(path.toStdString());
        QImage picture;
        const Outcome outcome = ReadCleanly(path, picture);
        if (fields[0] == QLatin1String("OK") && !endEarly.contains(fields[1])) {
            ASSERT_EQ(outcome, Outcome::Read);
            const QString size = fields[2].section(QLatin1Char(' '), 0, 0);
            EXPECT_EQ(QStringLiteral("%1x%2").arg(picture.width()).arg(picture.height()), size);
        } else {
            EXPECT_EQ(outcome, Outcome::Failed);
        }
        ++checked;
    }
    EXPECT_EQ(checked, 90);
}

// Every good BMP of the suite, cut anywhere inside its pixel data, fails:
// Qt's reader stops quietly and would leave the missing rows as leftover
// memory.
TEST(PictureCorpus, CutShortBmpsFail)
{
    QTemporaryDir dir;
    const QStringList files = FilesIn(QStringLiteral("bmp/g"), {QStringLiteral("*.bmp")});
    ASSERT_GT(files.size(), 20);
    for (const QString& path : files) {
        QFile original(path);
        ASSERT_TRUE(original.open(QIODevice::ReadOnly));
        const QByteArray bytes = original.readAll();
        for (const double keep : {0.95, 0.6}) {
            SCOPED_TRACE(testing::Message() << path.toStdString() << " cut to " << keep);
            QFile cut(dir.filePath(QStringLiteral("cut.bmp")));
            ASSERT_TRUE(cut.open(QIODevice::WriteOnly | QIODevice::Truncate));
            cut.write(bytes.left(qsizetype(bytes.size() * keep)));
            cut.close();
            QImage picture;
            EXPECT_EQ(ReadCleanly(cut.fileName(), picture), Outcome::Failed);
        }
    }
}

TEST(PictureCorpus, BmpLayoutsOfOnePictureReadAlike)
{
    // The suite draws one picture in every layout; layouts of one colour
    // depth must give identical pixels.
    const std::vector<std::vector<const char*>> groups = {
        {"g/pal8.bmp", "g/pal8topdown.bmp", "g/pal8rle.bmp", "g/pal8os2.bmp", "g/pal8v4.bmp", "g/pal8v5.bmp", "g/pal8-0.bmp"},
        {"g/rgb24.bmp", "g/rgb32.bmp", "g/rgb32bf.bmp", "g/rgb32bfdef.bmp"},
        {"g/pal4.bmp", "g/pal4rle.bmp"},
    };
    for (const auto& group : groups) {
        QImage reference;
        ASSERT_EQ(ReadCleanly(kData + QStringLiteral("bmp/") + QLatin1String(group.front()), reference), Outcome::Read);
        for (const char* name : group) {
            QImage picture;
            ASSERT_EQ(ReadCleanly(kData + QStringLiteral("bmp/") + QLatin1String(name), picture), Outcome::Read) << name;
            EXPECT_EQ(picture, reference) << name;
        }
    }
}

// A decoder reads its own format whatever the file is named, so its row may
// take any extension: the layouts the BMP reader hands to Qt's (RLE, OS/2)
// too, which Qt used to be asked for by the file's extension.
TEST(PictureCorpus, BmpDecoderReadsItsFormatUnderAnyName)
{
    QTemporaryDir dir;
    const QString renamed = dir.filePath(QStringLiteral("picture.dib"));
    for (const char* name : {"g/pal8.bmp", "g/pal8rle.bmp", "g/pal8os2.bmp", "g/pal4rle.bmp"}) {
        SCOPED_TRACE(name);
        const QString original = kData + QStringLiteral("bmp/") + QLatin1String(name);
        QImage expected;
        ASSERT_EQ(ReadCleanly(original, expected), Outcome::Read);
        QFile::remove(renamed);
        ASSERT_TRUE(QFile::copy(original, renamed));
        const TReadResult read = DecodeBmpPicture({renamed, kFill});
        ASSERT_TRUE(read) << read.Failure().Reason.toStdString();
        EXPECT_EQ(read->Picture, expected);
    }
}

// The pygif suite describes each case in a .conf file: the expected size and,
// per frame, the expected RGBA pixels. A case without frames is one a
// decoder should refuse; such a file may also read, as long as it is clean.
TEST(PictureCorpus, PygifSuite)
{
    const QStringList confs = FilesIn(QStringLiteral("gif/pygif"), {QStringLiteral("*.conf")});
    ASSERT_EQ(confs.size(), 84);
    int compared = 0;
    for (const QString& conf : confs) {
        SCOPED_TRACE(conf.toStdString());
        QSettings settings(conf, QSettings::IniFormat);
        const QString gif = kData + QStringLiteral("gif/pygif/") + settings.value(QStringLiteral("config/input")).toString();
        const QString frames = settings.value(QStringLiteral("config/frames")).toStringList().join(QLatin1Char(','));
        QImage picture;
        const Outcome outcome = ReadCleanly(gif, picture);
        if (frames.isEmpty())
            continue;
        // Several plain images without delays build one frame; this file
        // has the same structure yet is meant as an animation.
        if (outcome == Outcome::Failed || conf.endsWith(QLatin1String("gif87a-animation.conf")))
            continue;
        const QString first = frames.section(QLatin1Char(','), 0, 0);
        const QSize size(settings.value(QStringLiteral("config/width")).toInt(), settings.value(QStringLiteral("config/height")).toInt());
        ASSERT_EQ(picture.size(), size);
        QFile pixels(kData + QStringLiteral("gif/pygif/") + settings.value(first + QStringLiteral("/pixels")).toString());
        if (!pixels.open(QIODevice::ReadOnly))
            continue;  // large pixel dumps are left out of the copy
        const QByteArray rgba = pixels.readAll();
        ASSERT_EQ(rgba.size(), qsizetype(size.width()) * size.height() * 4);
        int wrong = 0;
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x) {
                const uchar* e = reinterpret_cast<const uchar*>(rgba.constData()) + (qsizetype(y) * size.width() + x) * 4;
                const QColor expected = e[3] == 0 ? kFill : QColor(e[0], e[1], e[2]);
                if (picture.pixelColor(x, y) != expected)
                    ++wrong;
            }
        EXPECT_EQ(wrong, 0);
        ++compared;
    }
    EXPECT_GT(compared, 50);
}

TEST(PictureCorpus, OtherGifsReadOrFailCleanly)
{
    for (const QString& folder : {QStringLiteral("gif/image-gif"), QStringLiteral("gif/giflib")})
        for (const QString& path : FilesIn(folder, {QStringLiteral("*.gif")})) {
            QImage picture;
            ReadCleanly(path, picture);
        }
    // The interlaced copy of a picture reads exactly as the plain one.
    QImage plain, interlaced;
    ASSERT_EQ(ReadCleanly(kData + QStringLiteral("gif/giflib/treescap.gif"), plain), Outcome::Read);
    ASSERT_EQ(ReadCleanly(kData + QStringLiteral("gif/giflib/treescap-interlaced.gif"), interlaced), Outcome::Read);
    EXPECT_EQ(plain, interlaced);
}

namespace {

// Every GIF of the corpus, fitted into half its size: the frame shrunk while
// it is decoded (single plain images) is the one composed whole and shrunk
// afterwards, and a file either reader refuses the other refuses too.
TEST(PictureCorpus, GifsFittedWhileDecodingMatchTheWholeFrameShrunk)
{
    const QColor fill(10, 200, 30);
    int compared = 0;
    for (const QString& folder :
         {QStringLiteral("gif/pygif"), QStringLiteral("gif/image-gif"), QStringLiteral("gif/giflib")})
        for (const QString& path : FilesIn(folder, {QStringLiteral("*.gif")})) {
            SCOPED_TRACE(path.toStdString());
            const TReadResult decoded = DecodeWholeGifPicture({path, fill});
            if (!decoded) {
                EXPECT_TRUE(ReadFailure(path, fill, QSize(8, 8)));
                continue;
            }
            const QImage& whole = decoded->Picture;
            const QSize fitWithin((whole.width() + 1) / 2, (whole.height() + 1) / 2);
            QImage picture;
            QSize full;
            picture = ReadPicture(path, fill, fitWithin, &full);
            EXPECT_EQ(full, whole.size());
            const std::optional<QSize> fitted = ReducedReadSize(whole.size(), fitWithin);
            EXPECT_EQ(picture, fitted ? ShrinkPicture(whole, *fitted) : whole);
            ++compared;
        }
    EXPECT_GT(compared, 50);
}

}  // namespace

}  // namespace imagesaver::picture
