// Reading pictures from small files made here: colour spaces, orientation,
// reduced-scale decoding, flattening and a table of broken files.
#include "picture/picture_chunks.h"
#include "picture/picture_exif.h"
#include "picture/picture_fitting.h"
#include "picture/picture_jpeg.h"
#include "picture/picture_pairs.h"
#include "picture/picture_reading.h"
#include "picture/picture_resample.h"
#include "../support/image_difference.h"
#include "../support/unprivileged.h"
#include "picture_test_files.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <jpeglib.h>

namespace imagesaver::picture {

namespace {

class PictureFiles : public PictureTestFiles {
protected:
    QString Save(const QString& name, const QImage& image, const char* format, int quality = 95)
    {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        EXPECT_TRUE(image.save(&buffer, format, quality));
        return Write(name, bytes);
    }
};

// Four flat quadrants: red, green / blue, white.
QImage Quadrants(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB888);
    QPainter p(&image);
    p.fillRect(0, 0, w / 2, h / 2, Qt::red);
    p.fillRect(w / 2, 0, w - w / 2, h / 2, Qt::green);
    p.fillRect(0, h / 2, w / 2, h - h / 2, Qt::blue);
    p.fillRect(w / 2, h / 2, w - w / 2, h - h / 2, Qt::white);
    return image;
}

bool Near(const QColor& a, const QColor& b, int tolerance = 24)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// An APP1 Exif segment holding only the orientation tag.
QByteArray ExifSegment(int orientation, bool bigEndian)
{
    QByteArray tiff;
    auto u16 = [&](int v) {
        if (bigEndian)
            tiff.append(char(v >> 8)).append(char(v & 0xff));
        else
            tiff.append(char(v & 0xff)).append(char(v >> 8));
    };
    auto u32 = [&](quint32 v) {
        for (int i = 0; i < 4; ++i)
            tiff.append(char(bigEndian ? (v >> (24 - 8 * i)) & 0xff : (v >> (8 * i)) & 0xff));
    };
    tiff.append(bigEndian ? "MM" : "II");
    u16(42);
    u32(8);
    u16(2);  // two entries: one unrelated tag first
    u16(0x010f), u16(2), u32(4), u32(0);
    u16(0x0112), u16(3), u32(1), u16(orientation), u16(0);
    u32(0);
    const QByteArray body = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray segment("\xff\xe1", 2);
    segment.append(char((body.size() + 2) >> 8)).append(char((body.size() + 2) & 0xff));
    return segment + body;
}

QByteArray JpegBytes(const QImage& image, int quality = 95)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", quality);
    return bytes;
}

// A JPEG written by libjpeg itself, for what Qt's writer cannot make:
// CMYK and YCCK with the Adobe marker, grayscale, progressive, and RGB
// of any size (written row by row). An empty
// `pixel` asks for RGB noise, which makes every scan of a progressive file
// carry data for every block (slow to decode for its size).
enum class Kind { Cmyk, Ycck, Gray, Progressive, Rgb };
QByteArray LibjpegBytes(Kind kind, int w, int h, const std::vector<unsigned char>& pixel)
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = w;
    cinfo.image_height = h;
    const bool ink = kind == Kind::Cmyk || kind == Kind::Ycck;
    cinfo.input_components = ink ? 4 : kind == Kind::Gray ? 1 : 3;
    cinfo.in_color_space = ink ? JCS_CMYK : kind == Kind::Gray ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 98, TRUE);
    if (kind == Kind::Ycck)
        jpeg_set_colorspace(&cinfo, JCS_YCCK);
    if (kind == Kind::Progressive)
        jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<unsigned char> row;
    for (int x = 0; x < w; ++x)
        row.insert(row.end(), pixel.begin(), pixel.end());
    const bool noise = pixel.empty();
    if (noise)
        row.resize(std::size_t(w) * std::size_t(cinfo.input_components));
    std::minstd_rand random(7);
    while (cinfo.next_scanline < cinfo.image_height) {
        if (noise)
            for (unsigned char& c : row)
                c = static_cast<unsigned char>(random());
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    QByteArray bytes(reinterpret_cast<const char*>(out), qsizetype(size));
    std::free(out);
    return bytes;
}

}  // namespace

// Camera orientation: the stored picture is the upright one turned back, so
// reading it must give the upright quadrants again, in both byte orders.
TEST_F(PictureFiles, ExifOrientationShowsPhotosUpright)
{
    const QImage upright = Quadrants(64, 32);
    // What a camera stores for each orientation, made from the upright picture.
    auto stored = [&](int o) {
        QTransform t;
        switch (o) {
        case 2: return upright.mirrored(true, false);
        case 3: return upright.mirrored(true, true);
        case 4: return upright.mirrored(false, true);
        case 5: return upright.transformed(t.rotate(90)).mirrored(true, false);
        case 6: return upright.transformed(t.rotate(-90));
        case 7: return upright.transformed(t.rotate(-90)).mirrored(true, false);
        case 8: return upright.transformed(t.rotate(90));
        default: return upright;
        }
    };
    for (bool bigEndian : {false, true})
        for (int o = 1; o <= 8; ++o) {
            SCOPED_TRACE(testing::Message() << "orientation " << o << (bigEndian ? " MM" : " II"));
            QByteArray bytes = JpegBytes(stored(o).convertToFormat(QImage::Format_RGB888));
            bytes.insert(2, ExifSegment(o, bigEndian));
            QImage picture;
            QSize full;
            const QString path = Write(QStringLiteral("photo.jpg"), bytes);
            picture = ReadPicture(path, kFill, QSize(), &full);
            ASSERT_EQ(picture.size(), QSize(64, 32));
            EXPECT_EQ(full, QSize(64, 32));
            // The header alone (portrait pairs) says the same.
            EXPECT_EQ(ReadUprightSize(path), QSize(64, 32));
            EXPECT_TRUE(Near(picture.pixelColor(4, 4), Qt::red));
            EXPECT_TRUE(Near(picture.pixelColor(59, 4), Qt::green));
            EXPECT_TRUE(Near(picture.pixelColor(4, 27), Qt::blue));
            EXPECT_TRUE(Near(picture.pixelColor(59, 27), Qt::white));
        }
}

TEST(ExifOrientation, DamagedSegmentsCountAsUpright)
{
    const QByteArray good = ExifSegment(6, false).mid(4);
    auto read = [](const QByteArray& b) { return ExifOrientation(reinterpret_cast<const unsigned char*>(b.constData()), std::size_t(b.size())); };
    EXPECT_EQ(read(good), 6);
    for (int cut = 0; cut < good.size() - 6; ++cut)
        EXPECT_EQ(read(good.left(cut)), 1) << "cut at " << cut;  // tag value lies in the last bytes
    QByteArray farOffset = good;
    farOffset[10] = char(0xff), farOffset[11] = char(0xff), farOffset[12] = char(0xff), farOffset[13] = char(0x7f);
    EXPECT_EQ(read(farOffset), 1);
    QByteArray badValue = ExifSegment(9, false).mid(4);
    EXPECT_EQ(read(badValue), 1);
    EXPECT_EQ(read(QByteArray("JFIF\0\0II*\0", 10)), 1);
}

TEST_F(PictureFiles, InkAndGrayJpegsArriveAsRgb)
{
    struct Case {
        const char* name;
        Kind kind;
        std::vector<unsigned char> pixel;
        QColor expected;
    };
    // libjpeg writes CMYK as given and marks it Adobe, so the stored values
    // are read back as inverted ink: 255 means no ink.
    const Case cases[] = {
        {"cmyk-red", Kind::Cmyk, {255, 0, 0, 255}, QColor(255, 0, 0)},
        {"cmyk-gray", Kind::Cmyk, {255, 255, 255, 128}, QColor(128, 128, 128)},
        {"ycck-blue", Kind::Ycck, {0, 0, 255, 255}, QColor(0, 0, 255)},
        {"gray", Kind::Gray, {77}, QColor(77, 77, 77)},
        {"progressive", Kind::Progressive, {200, 40, 90}, QColor(200, 40, 90)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QImage picture;
        picture = ReadPicture(Write(QStringLiteral("%1.jpeg").arg(QLatin1String(c.name)), LibjpegBytes(c.kind, 24, 16, c.pixel)), kFill);
        ASSERT_EQ(picture.size(), QSize(24, 16));
        EXPECT_EQ(picture.format(), QImage::Format_RGB888);
        EXPECT_TRUE(Near(picture.pixelColor(12, 8), c.expected, 6)) << picture.pixelColor(12, 8).name().toStdString();
    }
}

TEST(JpegScale, SmallestScaleThatKeepsTheFittedSize)
{
    struct Case {
        QSize stored, needed;
        int scale;
    };
    const Case cases[] = {
        {{6000, 4000}, {1620, 1080}, 3},  // 2250 x 1500
        {{6000, 4000}, {750, 500}, 1},
        {{6000, 4000}, {751, 500}, 2},
        {{1000, 900}, {666, 600}, 6},  // 750 x 675
        {{800, 600}, {800, 600}, 8},
        {{7, 7}, {1, 1}, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChooseJpegScale(c.stored, c.needed), c.scale) << c.stored.width() << "x" << c.stored.height();
}

// A large photo read for a small control decodes at a reduced scale but
// reports its full size, from which the fitted size is computed.
TEST_F(PictureFiles, ReducedScaleKeepsTheFittedSizeAndReportsTheFullSize)
{
    QByteArray bytes = JpegBytes(Quadrants(1600, 1000).convertToFormat(QImage::Format_RGB888), 80);
    const QString path = Write(QStringLiteral("big.jpg"), bytes);
    QImage picture;
    QSize full;
    picture = ReadPicture(path, kFill, QSize(300, 200), &full);
    EXPECT_EQ(full, QSize(1600, 1000));
    const QSize fitted = *FittedPictureSize(full, QSize(300, 200), false);
    EXPECT_EQ(fitted, QSize(300, 187));
    EXPECT_LT(picture.width(), 1600);
    EXPECT_GE(picture.width(), fitted.width());
    EXPECT_GE(picture.height(), fitted.height());
    EXPECT_TRUE(Near(picture.pixelColor(picture.width() - 5, picture.height() - 5), Qt::white));

    // Turned photos: the scale is chosen for the stored, unturned picture.
    bytes.insert(2, ExifSegment(6, false));
    picture = ReadPicture(Write(QStringLiteral("turned.jpg"), bytes), kFill, QSize(200, 300), &full);
    EXPECT_EQ(full, QSize(1000, 1600));
    const QSize turnedFit = *FittedPictureSize(full, QSize(200, 300), false);
    EXPECT_LT(picture.height(), 1600);
    EXPECT_GE(picture.width(), turnedFit.width());
    EXPECT_GE(picture.height(), turnedFit.height());

    // A picture that already fits is read whole.
    picture = ReadPicture(path, kFill, QSize(2000, 2000), &full);
    EXPECT_EQ(picture.size(), QSize(1600, 1000));
}

// A photo read fitted has the levels of the same photo decoded at full size
// and shrunk, at the reduced DCT scales and at the full one: no channel comes
// out darker or lighter on average (colour planes decoded by a less exact
// inverse DCT made red and blue about a level darker).
// A JPEG from the largest sensors (151 MP here) shows fitted to a 4K
// screen, decoded at a reduced DCT scale straight into the fitted size; read
// at full size it is still refused.
TEST_F(PictureFiles, JpegsBeyondTheWholeDecodeLimitAreReadReduced)
{
    const QString path = Write(QStringLiteral("huge.jpg"), LibjpegBytes(Kind::Rgb, 12288, 12288, {200, 80, 40}));
    ASSERT_GT(qint64(12288) * 12288, kPicturePixelLimit);
    QImage picture;
    QSize full;
    picture = ReadPicture(path, kFill, QSize(3840, 2160), &full);
    EXPECT_EQ(full, QSize(12288, 12288));
    ASSERT_EQ(picture.size(), QSize(2160, 2160));
    const QColor centre = picture.pixelColor(1080, 1080);
    EXPECT_NEAR(centre.red(), 200, 2);
    EXPECT_NEAR(centre.green(), 80, 2);
    EXPECT_NEAR(centre.blue(), 40, 2);
    QImage whole;
    EXPECT_TRUE(ReadFailure(path, kFill));
}

TEST_F(PictureFiles, FittedJpegKeepsTheLevelsOfTheFullSizeDecode)
{
    QImage photo(1600, 1200, QImage::Format_RGB888);
    std::minstd_rand random(3);
    for (int y = 0; y < photo.height(); ++y)
        for (int x = 0; x < photo.width(); ++x) {
            const int noise = int(random() % 17) - 8;
            photo.setPixelColor(x, y, QColor(std::clamp(x * 255 / 1600 + noise, 0, 255),
                                             std::clamp(y * 255 / 1200 + noise, 0, 255),
                                             std::clamp((x + y) / 7 % 256 + noise, 0, 255)));
        }
    const QString path = Write(QStringLiteral("photo.jpg"), JpegBytes(photo, 90));
    QImage full;
    full = ReadPicture(path, kFill);
    for (const QSize fit : {QSize(800, 600), QSize(1500, 1125)}) {
        QImage fitted;
        fitted = ReadPicture(path, kFill, fit);
        const QImage reference = ShrinkPicture(full, fitted.size());
        for (int c = 0; c < 3; ++c) {
            double sum = 0;
            for (int y = 0; y < fitted.height(); ++y)
                for (int x = 0; x < fitted.width(); ++x)
                    sum += int(fitted.constScanLine(y)[x * 3 + c]) - int(reference.constScanLine(y)[x * 3 + c]);
            EXPECT_NEAR(sum / (double(fitted.width()) * fitted.height()), 0.0, 0.25)
                << "channel " << c << " fitted into " << fit.width() << "x" << fit.height();
        }
    }
}

// Asked for a picture fitted to a screen, every reader returns it at the
// fitted size (shrunk on the way) and reports the full size.
TEST_F(PictureFiles, EveryFormatArrivesFittedAndReportsItsFullSize)
{
    const QImage image = Quadrants(400, 300);
    QImage translucent = image.convertToFormat(QImage::Format_ARGB32);
    translucent.setPixelColor(0, 0, QColor(0, 0, 0, 0));
    const QString paths[] = {
        Write(QStringLiteral("a.jpg"), JpegBytes(image)), Save(QStringLiteral("a.png"), translucent, "PNG"),
        Save(QStringLiteral("a.bmp"), image, "BMP"),      Save(QStringLiteral("a.tif"), translucent, "TIFF"),
        Save(QStringLiteral("a.webp"), image, "WEBP", 100), Save(QStringLiteral("a.ppm"), image, "PPM"),
    };
    for (const QString& path : paths) {
        SCOPED_TRACE(path.toStdString());
        QImage picture;
        QSize full;
        picture = ReadPicture(path, kFill, QSize(100, 100), &full);
        EXPECT_EQ(full, QSize(400, 300));
        EXPECT_EQ(picture.size(), QSize(100, 75));
        EXPECT_TRUE(Near(picture.pixelColor(picture.width() / 4, picture.height() / 4), Qt::red));
        EXPECT_TRUE(Near(picture.pixelColor(picture.width() * 3 / 4, picture.height() * 3 / 4), Qt::white));
    }
}

TEST_F(PictureFiles, OnlyGenericFormatsAreFlattenedOverTheColour)
{
    QImage translucent(4, 2, QImage::Format_ARGB32);
    translucent.fill(QColor(255, 0, 0, 0));
    translucent.setPixelColor(1, 0, QColor(255, 0, 0, 255));
    translucent.setPixelColor(2, 0, QColor(0, 0, 255, 128));

    QImage picture;
    picture = ReadPicture(Save(QStringLiteral("a.png"), translucent, "PNG"), kFill);
    EXPECT_EQ(picture.format(), QImage::Format_RGB888);
    EXPECT_EQ(picture.pixelColor(0, 0), kFill);
    EXPECT_EQ(picture.pixelColor(1, 0), QColor(255, 0, 0));
    EXPECT_TRUE(Near(picture.pixelColor(2, 0), QColor(5, 100, 143), 2));

    // A BMP is a bitmap already: its colour channels show as stored.
    picture = ReadPicture(Save(QStringLiteral("a.bmp"), translucent, "BMP"), kFill);
    EXPECT_EQ(picture.format(), QImage::Format_RGB888);
    EXPECT_EQ(picture.pixelColor(0, 0), QColor(255, 0, 0));
    EXPECT_EQ(picture.pixelColor(2, 0), QColor(0, 0, 255));
}

TEST_F(PictureFiles, ExtensionsChooseTheReaderWhateverTheirCase)
{
    const QImage image = Quadrants(8, 8);
    const QByteArray png = [&] {
        QByteArray b;
        QBuffer buffer(&b);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return b;
    }();
    QImage picture;
    picture = ReadPicture(Write(QStringLiteral("UPPER.PNG"), png), kFill);
    EXPECT_EQ(picture.size(), QSize(8, 8));
    picture = ReadPicture(Write(QStringLiteral("photo.JPEG"), JpegBytes(image)), kFill);
    EXPECT_EQ(picture.size(), QSize(8, 8));
}

// Every one of these fails with the kind of failure its caller acts on.
TEST_F(PictureFiles, BrokenFilesFailCleanly)
{
    const QByteArray jpeg = JpegBytes(Quadrants(64, 64));
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        Quadrants(8, 8).save(&buffer, "PNG");
    }
    // A JPEG header claiming 65000 x 65000 pixels, then nothing.
    QByteArray jpegBomb = jpeg;
    const int sof = jpegBomb.indexOf(QByteArray("\xff\xc0", 2));
    jpegBomb[sof + 5] = char(0xfd), jpegBomb[sof + 6] = char(0xe8), jpegBomb[sof + 7] = char(0xfd), jpegBomb[sof + 8] = char(0xe8);
    // A GIF whose screen is 65535 x 65535.
    const QByteArray gifBomb("GIF89a\xff\xff\xff\xff\x80\x00\x00\x00\x00\x00\xff\xff\xff"
                             ",\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x4c\x01\x00;", 35);
    // A small screen with an image claiming 65535 x 65535 pixels.
    const QByteArray gifHugeImage("GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff"
                                  ",\x00\x00\x00\x00\xff\xff\xff\xff\x00\x02\x02\x4c\x01\x00;", 35);
    // A PNG header claiming 60000 x 60000 pixels.
    QByteArray pngBomb = png;
    pngBomb.replace(16, 8, QByteArray("\x00\x00\xea\x60\x00\x00\xea\x60", 8));
    QByteArray garbage(4096, '\0');
    for (int i = 0; i < garbage.size(); ++i)
        garbage[i] = char((i * 7919) ^ (i >> 3));

    using Kind = TPictureFailureKind;
    const struct {
        const char* name;
        QByteArray bytes;
        Kind kind;
    } cases[] = {
        {"truncated.jpg", jpeg.left(jpeg.size() / 2), Kind::Damaged},
        {"header-only.jpg", jpeg.left(sof + 20), Kind::Damaged},
        {"empty.jpg", QByteArray(), Kind::Damaged},
        {"bomb.jpg", jpegBomb, Kind::TooLarge},
        {"png-inside.jpg", png, Kind::Damaged},
        {"garbage.jpg", garbage, Kind::Damaged},
        {"garbage.gif", garbage, Kind::Damaged},
        {"empty.gif", QByteArray(), Kind::Damaged},
        {"bomb.gif", gifBomb, Kind::TooLarge},
        {"huge-image.gif", gifHugeImage, Kind::TooLarge},
        {"truncated.gif", gifBomb.left(20), Kind::TooLarge},  // the screen is read first
        {"jpeg-inside.gif", jpeg, Kind::Damaged},
        {"garbage.bmp", garbage, Kind::Damaged},
        {"garbage.png", garbage, Kind::Damaged},
        {"bomb.png", pngBomb, Kind::Damaged},  // its header's CRC no longer holds
        {"jpeg-inside.png", jpeg, Kind::Damaged},
        {"picture.xyz", png, Kind::UnknownFormat},
        {"animation.mng", png, Kind::UnknownFormat},  // libmng trusts the sizes inside a file
        {"no-extension", png, Kind::UnknownFormat},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<TPictureFailure> failure = ReadFailure(Write(QLatin1String(c.name), c.bytes), kFill);
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->Kind, c.kind) << FailureKindName(failure->Kind) << ": " << failure->Reason.toStdString();
        EXPECT_EQ(failure->Path, Path(QLatin1String(c.name)));
    }
    // A pipe named like a picture would block a reader for ever.
    const QString pipe = dir.filePath(QStringLiteral("pipe.jpg"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const struct {
        QString path;
        Kind kind;
        const char* reason;
    } places[] = {
        {dir.filePath(QStringLiteral("missing.jpg")), Kind::NoSuchFile, "no such file"},
        {dir.filePath(QStringLiteral("missing.gif")), Kind::NoSuchFile, "no such file"},
        {dir.path(), Kind::NotRegularFile, "not a regular file"},
        {pipe, Kind::NotRegularFile, "not a regular file"},
    };
    for (const auto& place : places) {
        SCOPED_TRACE(place.path.toStdString());
        const std::optional<TPictureFailure> failure = ReadFailure(place.path, kFill);
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->Kind, place.kind);
        EXPECT_EQ(failure->Reason, QLatin1String(place.reason));
    }
}

// A picture file without read permission fails as CannotOpen whichever
// reader it is meant for, not as damaged data: the decoders that open the
// file themselves say so where the open fails.
TEST_F(PictureFiles, FilesThatCannotBeOpenedFailAsCannotOpen)
{
    const QByteArray jpeg = JpegBytes(Quadrants(8, 8));
    QStringList paths;
    for (const char* name : {"a.jpg", "a.png", "a.gif", "a.bmp", "a.webp", "a.tif", "a.heic", "a.avif", "a.jxl",
                             "a.dng", "a.ppm"}) {
        paths << Write(QLatin1String(name), jpeg);
        ASSERT_EQ(::chmod(QFile::encodeName(paths.back()).constData(), 0), 0);
    }
    RunUnprivileged(dir.path(), [&] {
        for (const QString& path : std::as_const(paths)) {
            SCOPED_TRACE(path.toStdString());
            const std::optional<TPictureFailure> failure = ReadFailure(path, kFill);
            ASSERT_TRUE(failure);
            EXPECT_EQ(failure->Kind, TPictureFailureKind::CannotOpen)
                << FailureKindName(failure->Kind) << ": " << failure->Reason.toStdString();
        }
    });
}

// Plain 24- and 32-bit BMPs are read without Qt's reader: row padding,
// top-down rows, a pixel offset past a palette and one pointing back into
// the header give exactly the pixels Qt's reader gives.
TEST_F(PictureFiles, PlainBmpsReadAsQtReadsThem)
{
    auto bmp = [](int w, int h, int bits, quint32 offset, int paletteBytes) {
        const int stride = (w * bits + 31) / 32 * 4;
        const int height = std::abs(h);
        QByteArray bytes(14 + 40 + paletteBytes, '\0');
        auto put = [&](int at, quint32 v, int n) {
            for (int i = 0; i < n; ++i)
                bytes[at + i] = char((v >> (8 * i)) & 0xff);
        };
        bytes[0] = 'B', bytes[1] = 'M';
        put(2, quint32(bytes.size() + stride * height), 4);
        put(10, offset, 4);
        put(14, 40, 4), put(18, quint32(w), 4), put(22, quint32(h), 4), put(26, 1, 2), put(28, quint32(bits), 2);
        for (int y = 0; y < height; ++y)
            for (int i = 0; i < stride; ++i)
                bytes.append(char((y * 31 + i * 7) & 0xff));
        return bytes;
    };
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"bottom-up 24", bmp(5, 3, 24, 54, 0)},
        {"top-down 24", bmp(5, -3, 24, 54, 0)},
        {"32", bmp(4, 3, 32, 54, 0)},
        {"after a palette", bmp(3, 2, 24, 54 + 16, 16)},
        {"offset into the header", bmp(3, 2, 24, 20, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = Write(QStringLiteral("plain.bmp"), c.bytes);
        const QImage qt = QImage(path, "BMP").convertToFormat(QImage::Format_RGB888);
        ASSERT_FALSE(qt.isNull());
        QImage picture;
        picture = ReadPicture(path, kFill);
        EXPECT_EQ(picture, qt);
    }
}

// Every format Qt writes, cut short, fails; Qt's BMP and XBM readers report
// success for such files and leave the missing rows as leftover memory.
TEST_F(PictureFiles, CutShortFilesOfEveryQtFormatFail)
{
    QImage picture(61, 47, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(x * 4, y * 5, (x * y) & 255));
    const QImage mono = picture.convertToFormat(QImage::Format_Mono);
    const struct {
        const char* format;
        const QImage& image;
    } cases[] = {
        {"bmp", picture}, {"bmp", mono}, {"png", picture}, {"ppm", picture}, {"pgm", picture},
        {"pbm", mono}, {"xbm", mono}, {"xpm", picture}, {"tiff", picture}, {"webp", picture},
        {"ico", picture}, {"cur", picture}, {"wbmp", mono},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(c.image.save(&buffer, c.format));
        const QString name = QStringLiteral("picture.%1").arg(QLatin1String(c.format));
        QImage whole;
        whole = ReadPicture(Write(name, bytes), kFill);
        EXPECT_EQ(whole.size(), picture.size());
        for (const double keep : {0.97, 0.5}) {
            SCOPED_TRACE(keep);
            QImage target;
            EXPECT_TRUE(ReadFailure(Write(name, bytes.left(qsizetype(bytes.size() * keep))), kFill));
        }
    }
}

// libpng would allocate a chunk's claimed length before finding the file too
// short: a few bytes claiming 1.6 GB are refused before decoding starts.
TEST_F(PictureFiles, PngChunkRunningPastTheEndIsRefusedBeforeDecoding)
{
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        Quadrants(8, 8).save(&buffer, "PNG");
    }
    const qsizetype afterHeader = 8 + 25;  // signature, IHDR
    const QByteArray bomb = png.left(afterHeader) + QByteArray("athetEXtabc", 11) + png.mid(afterHeader);
    const std::optional<TPictureFailure> failure = ReadFailure(Write(QStringLiteral("chunk-bomb.png"), bomb), kFill);
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->Reason.contains(QStringLiteral("chunk"))) << failure->Reason.toStdString();
    // Bytes after the end chunk are no chunk.
    const QImage target = ReadPicture(Write(QStringLiteral("trailing.png"), png + "\xff\xff\xff\xff junk"), kFill);
    EXPECT_EQ(target.size(), QSize(8, 8));
}

// The scan reads one header per chunk: thousands of small chunks on a slow
// disk take as many reads, so it stops at the flag like the decoders do.
TEST_F(PictureFiles, PngChunkScanStopsWhenCancelled)
{
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        Quadrants(8, 8).save(&buffer, "PNG");
    }
    const qsizetype afterHeader = 8 + 25;
    QByteArray many = png.left(afterHeader);
    for (int i = 0; i < 2000; ++i)
        many += QByteArray("\0\0\0\0teXt\0\0\0\0", 12);  // empty ancillary chunks
    many += QByteArray("athetEXtabc", 11) + png.mid(afterHeader);
    const QString path = Write(QStringLiteral("many-chunks.png"), many);
    EXPECT_EQ(ScanChunks(path, kPngSignature), TChunkScan::RunsPast);
    const std::atomic<bool> cancelled{true};
    EXPECT_EQ(ScanChunks(path, kPngSignature, &cancelled), TChunkScan::Cancelled);
}

TEST_F(PictureFiles, GifTransparencyAndFramesOutsideTheScreen)
{
    // 3 x 2 screen; one 2 x 2 image at (2, 1) with colour 1 transparent:
    // pixels outside the image and transparent ones show the colour.
    const QByteArray gif("GIF89a\x03\x00\x02\x00\x80\x00\x00"
                         "\xff\x00\x00\x00\x00\xff"
                         "!\xf9\x04\x01\x00\x00\x01\x00"
                         ",\x02\x00\x01\x00\x02\x00\x02\x00\x00"
                         "\x02\x03\x44\x34\x05\x00;",
                         44);
    QImage picture;
    picture = ReadPicture(Write(QStringLiteral("t.gif"), gif), kFill);
    ASSERT_EQ(picture.size(), QSize(3, 2));
    EXPECT_EQ(picture.pixelColor(0, 0), kFill);
    EXPECT_EQ(picture.pixelColor(2, 0), kFill);
    EXPECT_EQ(picture.pixelColor(1, 1), kFill);
    EXPECT_EQ(picture.pixelColor(2, 1), QColor(255, 0, 0));
}

TEST(SmoothScaling, ShrinkingAveragesInsteadOfPicking)
{
    QImage checker(64, 64, QImage::Format_RGB888);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            checker.setPixelColor(x, y, (x + y) % 2 ? Qt::white : Qt::black);
    const QImage small = ScalePictureSmooth(checker, QSize(16, 16));
    ASSERT_EQ(small.format(), QImage::Format_RGB888);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_TRUE(Near(small.pixelColor(x, y), QColor(128, 128, 128), 8));
}

TEST(SmoothScaling, AreaAveragesCountPartlyCoveredPixelsByTheirShare)
{
    QImage row(3, 1, QImage::Format_RGB888);
    row.setPixelColor(0, 0, QColor(0, 0, 0));
    row.setPixelColor(1, 0, QColor(90, 90, 90));
    row.setPixelColor(2, 0, QColor(180, 180, 180));
    const QImage two = ShrinkPicture(row, QSize(2, 1));
    EXPECT_EQ(two.pixelColor(0, 0), QColor(30, 30, 30));
    EXPECT_EQ(two.pixelColor(1, 0), QColor(150, 150, 150));

    // Against Qt's own area-averaging scaler on a busy picture.
    QImage busy(301, 203, QImage::Format_RGB888);
    for (int y = 0; y < busy.height(); ++y)
        for (int x = 0; x < busy.width(); ++x)
            busy.setPixelColor(x, y, QColor((x * 37 + y * 11) % 256, (x * x + y) % 256, (y * 5) % 256));
    for (QSize target : {QSize(100, 67), QSize(300, 203), QSize(1, 1), QSize(301, 50)}) {
        const QImage ours = ShrinkPicture(busy, target);
        const QImage qt = busy.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_RGB888);
        ASSERT_EQ(ours.size(), target);
        EXPECT_LT(CompareImages(ours, qt).Mean, 3.0) << target.width() << "x" << target.height();
    }
}

// A flag set before the read stops every reader at its first look, before
// any pixel memory is filled; the target stays as it was.
TEST_F(PictureFiles, CancelledReadsFailAndLeaveTheTargetAlone)
{
    const QImage image = Quadrants(40, 30);
    QImage translucent = image.convertToFormat(QImage::Format_ARGB32);
    translucent.setPixelColor(0, 0, QColor(0, 0, 0, 0));
    const QByteArray gif("GIF89a\x28\x00\x1e\x00\x80\x00\x00\xff\x00\x00\x00\x00\xff"
                         ",\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;",
                         35);  // a 40 x 30 screen, one pixel drawn
    const QString paths[] = {
        Write(QStringLiteral("a.jpg"), JpegBytes(image)),
        Write(QStringLiteral("p.jpg"), LibjpegBytes(Kind::Progressive, 40, 30, {1, 2, 3})),
        Write(QStringLiteral("a.gif"), gif),
        Save(QStringLiteral("a.png"), translucent, "PNG"),
        Save(QStringLiteral("a.bmp"), image, "BMP"),
        Save(QStringLiteral("a.tif"), image, "TIFF"),
    };
    const std::atomic<bool> cancelled{true};
    for (const QString& path : paths) {
        SCOPED_TRACE(path.toStdString());
        const std::optional<TPictureFailure> failure = ReadFailure(path, kFill, QSize(20, 20), &cancelled);
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->Reason, QStringLiteral("cancelled"));
        EXPECT_EQ(failure->Kind, TPictureFailureKind::Cancelled);
        // The same file reads when nobody cancels.
        const std::atomic<bool> running{false};
        const QImage target = ReadPicture(path, kFill, QSize(), nullptr, &running);
        EXPECT_EQ(target.size(), QSize(40, 30));
    }
}

// Set from another thread in the middle of a progressive decode (the input
// passes run before the first row comes out), the flag stops the decoder
// long before it would have finished.
TEST_F(PictureFiles, ReadCancelledFromAnotherThreadStopsALongDecode)
{
    const QString path = Write(QStringLiteral("noise.jpg"), LibjpegBytes(Kind::Progressive, 2000, 2000, {}));
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    QImage whole;
    whole = ReadPicture(path, kFill);
    const auto fullDecode = Clock::now() - start;
    ASSERT_EQ(whole.size(), QSize(2000, 2000));

    // On a loaded machine the canceller may not run before the read is over:
    // such a round proves nothing and is tried again. A decoder that ignores
    // the flag reads the file in every round.
    bool stopped = false;
    for (int round = 0; round < 10 && !stopped; ++round) {
        std::atomic<bool> cancelled{false};
        std::thread canceller([&] {
            std::this_thread::sleep_for(fullDecode / 10);
            cancelled = true;
        });
        const TReadResult read = ReadPictureFile({path, kFill, QSize(), &cancelled});
        if (!read) {
            EXPECT_EQ(read.Failure().Reason, QStringLiteral("cancelled"));
            EXPECT_EQ(read.Failure().Kind, TPictureFailureKind::Cancelled);
            stopped = true;
        }
        canceller.join();
    }
    EXPECT_TRUE(stopped) << "the decode never stopped for the flag";
}

}  // namespace imagesaver::picture
