// TIFF pictures read band by band through libtiff: the same pixels as Qt's
// reader for every layout, upright by the Orientation tag, and refused when
// damaged or too large.
#include "picture/picture_flatten.h"
#include "picture/picture_reading.h"
#include "../support/image_difference.h"
#include "picture_test_files.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include <tiffio.h>

namespace imagesaver::picture {

namespace {

struct Layout {
    int samples = 3;
    int bits = 8;
    bool tiled = false;
    int compression = COMPRESSION_NONE;
    int orientation = ORIENTATION_TOPLEFT;
    // Read only when samples is 4. It is the kind of the fourth sample written into the
    // extra-samples tag, unassociated alpha unless a case asks for another.
    int extra = EXTRASAMPLE_UNASSALPHA;  // for 4 samples
};

// Writes a w x h RGB(A) file of the given layout through libtiff.
bool WriteTiff(const QString& path, int w, int h, const Layout& l)
{
    // The file is opened for writing through libtiff with the path in the file system's own
    // encoding; when it cannot be opened nothing is written and the layout counts as failed.
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tif)
        return false;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, l.samples);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, l.bits);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, l.compression);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, l.orientation);
    // Only a four-sample layout declares its fourth sample, as one extra-samples entry;
    // three-sample files carry no such tag.
    if (l.samples == 4) {
        const uint16_t extra = uint16_t(l.extra);
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    // The gradient always has alpha, but fill writes only the first l.samples channels, so
    // three-sample files simply drop it.
    const QImage source = Gradient(w, h);
    // Bytes per sample, 1 for 8 bits and 2 for 16; no other depth is written here.
    const int bytes = l.bits / 8;
    // Writes `count` pixels of row y from column x0 into `out`, channel after channel. Pixels past
    // the picture's right or bottom edge, which only tile padding reaches, are written as zeros.
    auto fill = [&](uint8_t* out, int x0, int y, int count) {
        for (int x = x0; x < x0 + count; ++x) {
            const QRgb p = x < w && y < h ? source.pixel(x, y) : 0;
            const int v[4] = {qRed(p), qGreen(p), qBlue(p), qAlpha(p)};
            for (int c = 0; c < l.samples; ++c, out += bytes) {
                if (bytes == 2) {
                    // Scales 0..255 onto 0..65535 (255 * 257 = 65535) and adds up to 91 depending
                    // on the column, so the low byte varies and reducing to 8 bits has something
                    // to round; for example v = 100 at x = 3 gives 25700 + 39 = 25739, stored in
                    // the machine's byte order as libtiff takes it.
                    const uint16_t wide = uint16_t(v[c] * 257 + (x & 7) * 13);
                    std::memcpy(out, &wide, 2);
                } else {
                    *out = uint8_t(v[c]);
                }
            }
        }
    };
    // Once a write fails, the && skips every later write, but the file is still closed below.
    bool ok = true;
    if (l.tiled) {
        // Tiles of 16 x 16 pixels, the smallest edge libtiff accepts; a 45 x 37 picture takes 3 x
        // 3 tiles, the last column and row padded with zeros by fill.
        const int tile = 16;
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, tile);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, tile);
        std::vector<uint8_t> buffer(std::size_t(tile) * tile * l.samples * bytes);
        for (int ty = 0; ty < h; ty += tile)
            for (int tx = 0; tx < w; tx += tile) {
                // Each tile row r comes from picture row ty + r starting at column tx, so rows
                // below the picture are filled with zeros.
                for (int r = 0; r < tile; ++r)
                    fill(buffer.data() + std::size_t(r) * tile * l.samples * bytes, tx, ty + r, tile);
                // TIFFWriteTile returns -1 on failure; the tile is addressed by its top-left
                // pixel.
                ok = ok && TIFFWriteTile(tif, buffer.data(), tx, ty, 0, 0) >= 0;
            }
    } else {
        // Strips of five rows: 37 rows make eight strips, the last one of two rows.
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 5);
        std::vector<uint8_t> row(std::size_t(w) * l.samples * bytes);
        for (int y = 0; y < h; ++y) {
            fill(row.data(), 0, y, w);
            ok = ok && TIFFWriteScanline(tif, row.data(), y, 0) >= 0;
        }
    }
    // The file is complete only once closed, so this runs even after a failed write.
    TIFFClose(tif);
    return ok;
}

class TiffFiles : public PictureTestFiles {
protected:
    // Always written by Qt's own TIFF writer at its default quality.
    QString Save(const QString& name, const QImage& image) { return PictureTestFiles::Save(name, image, "TIFF"); }

    // What the show made of the file when Qt's reader read it, turned upright.
    static QImage ThroughQt(const QString& path)
    {
        // Qt's reader with the Orientation tag applied, then flattened over kFill as the show's
        // reader does, gives the reference the show's pixels are compared against.
        QImageReader reader(path, "tiff");
        reader.setAutoTransform(true);
        return FlattenPicture(reader.read(), kFill);
    }
};

TEST_F(TiffFiles, EveryLayoutGivesQtsPixels)
{
    const QImage gradient = Gradient(45, 37);
    // A palette file made by threshold dithering the gradient down to indexed colours.
    QImage palette = gradient.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
    // A grey table running from white at index 0 to black at 255; each pixel's index is (x * 5 + y
    // * 3) & 255, so pixel (2, 1) is index 13.
    QImage inverted(45, 37, QImage::Format_Indexed8);
    QList<QRgb> whiteFirst;
    for (int i = 0; i < 256; ++i)
        whiteFirst.append(qRgb(255 - i, 255 - i, 255 - i));
    inverted.setColorTable(whiteFirst);
    for (int y = 0; y < 37; ++y)
        for (int x = 0; x < 45; ++x)
            inverted.setPixel(x, y, uint((x * 5 + y * 3) & 255));

    // Files written by Qt. Their entries in `references` stay empty, so Qt reads each of them
    // directly as its own reference.
    std::vector<std::pair<QString, QString>> files = {
        {QStringLiteral("rgb"), Save(QStringLiteral("rgb.tif"), gradient.convertToFormat(QImage::Format_RGB32))},
        {QStringLiteral("rgba unassociated"), Save(QStringLiteral("rgba.tif"), gradient)},
        {QStringLiteral("rgba premultiplied"),
         Save(QStringLiteral("pm.tif"), gradient.convertToFormat(QImage::Format_ARGB32_Premultiplied))},
        {QStringLiteral("grayscale"), Save(QStringLiteral("gray.tif"), gradient.convertToFormat(QImage::Format_Grayscale8))},
        {QStringLiteral("white is zero"), Save(QStringLiteral("white.tif"), inverted)},
        {QStringLiteral("palette"), Save(QStringLiteral("palette.tif"), palette)},
        {QStringLiteral("bilevel"), Save(QStringLiteral("mono.tif"), gradient.convertToFormat(QImage::Format_Mono))},
    };
    const struct {
        const char* name;
        Layout layout;
    } written[] = {
        {"tiled rgb", {3, 8, true}},
        {"tiled rgba, lzw", {4, 8, true, COMPRESSION_LZW}},
        {"rgba, unspecified alpha", {4, 8, false, COMPRESSION_NONE, ORIENTATION_TOPLEFT, EXTRASAMPLE_UNSPECIFIED}},
        {"deflate", {3, 8, false, COMPRESSION_ADOBE_DEFLATE}},
        {"upside down", {3, 8, false, COMPRESSION_NONE, ORIENTATION_BOTLEFT}},
        {"mirrored", {3, 8, true, COMPRESSION_NONE, ORIENTATION_TOPRIGHT}},
        {"turned right", {3, 8, false, COMPRESSION_LZW, ORIENTATION_RIGHTTOP}},
        {"turned left, tiled", {4, 8, true, COMPRESSION_NONE, ORIENTATION_LEFTBOT}},
    };
    // Qt's reader fails on some tiled files; what it gives for the same
    // pixels in plain strips is the reference for those layouts.
    std::vector<QString> references(files.size());
    // Each libtiff layout is written twice: as given, and in plain uncompressed strips with the
    // same samples, depth, orientation and alpha kind. push_back keeps `references` lined up index
    // by index with `files`.
    for (const auto& w : written) {
        const QString path = dir.filePath(QString::fromLatin1(w.name) + QStringLiteral(".tiff"));
        ASSERT_TRUE(WriteTiff(path, 45, 37, w.layout)) << w.name;
        Layout plain = w.layout;
        plain.tiled = false;
        plain.compression = COMPRESSION_NONE;
        const QString reference = dir.filePath(QString::fromLatin1(w.name) + QStringLiteral(" plain.tiff"));
        ASSERT_TRUE(WriteTiff(reference, 45, 37, plain)) << w.name;
        files.emplace_back(QString::fromLatin1(w.name), path);
        references.push_back(reference);
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        const auto& [name, path] = files[i];
        SCOPED_TRACE(name.toStdString());
        // An empty reference means Qt reads the file under test itself.
        const QImage expected = ThroughQt(references[i].isEmpty() ? path : references[i]);
        ASSERT_FALSE(expected.isNull());
        QImage picture;
        QSize full;
        // An empty fit reads at full size; `full` gets the upright size before fitting.
        picture = ReadPicture(path, kFill, QSize(), &full);
        EXPECT_EQ(full, expected.size());
        EXPECT_EQ(picture, expected);
    }
}

// 16 bits per channel: Qt keeps them, libtiff rounds them to 8 first.
TEST_F(TiffFiles, SixteenBitChannelsComeWithinOneStep)
{
    const QString path = dir.filePath(QStringLiteral("wide.tif"));
    // RGB with 16 bits per channel, in strips, uncompressed.
    ASSERT_TRUE(WriteTiff(path, 45, 37, {3, 16}));
    const QImage expected = ThroughQt(path);
    QImage picture;
    picture = ReadPicture(path, kFill);
    ASSERT_EQ(picture.size(), expected.size());
    const ImageDifference difference = CompareImages(picture, expected);
    // At most one 8-bit step apart anywhere; on failure the test reports where the largest
    // difference lies.
    ASSERT_LE(difference.Largest, 1) << difference.Where.x() << "," << difference.Where.y();
}

// Shrunk to fit on the way, a turned picture fits by its upright size.
TEST_F(TiffFiles, TurnedPictureIsFittedUpright)
{
    const QString path = dir.filePath(QStringLiteral("turned.tif"));
    // Stored 400 wide and 200 high, turned so that it stands 200 wide and 400 high.
    ASSERT_TRUE(WriteTiff(path, 400, 200, {3, 8, false, COMPRESSION_LZW, ORIENTATION_RIGHTTOP}));
    QImage picture;
    QSize full;
    picture = ReadPicture(path, kFill, QSize(100, 100), &full);
    EXPECT_EQ(full, QSize(200, 400));
    // Upright 200 x 400 fitted in 100 x 100 scales by a quarter, giving 50 x 100.
    EXPECT_EQ(picture.size(), QSize(50, 100));
}

TEST_F(TiffFiles, DamagedOrHugeFilesFail)
{
    const QString tiled = dir.filePath(QStringLiteral("tiled.tif"));
    ASSERT_TRUE(WriteTiff(tiled, 64, 64, {3, 8, true, COMPRESSION_LZW}));
    const QByteArray whole = Contents(tiled);

    // A size far over the limit with no pixels behind it.
    const QString huge = dir.filePath(QStringLiteral("huge.tif"));
    {
        TIFF* tif = TIFFOpen(QFile::encodeName(huge).constData(), "w");
        ASSERT_TRUE(tif);
        // 60000 x 60000 declared as a single strip, with only one zero row written, so the file
        // stays small while its stated size is huge.
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 60000);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 60000);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 60000);
        std::vector<uint8_t> row(60000 * 3);
        TIFFWriteScanline(tif, row.data(), 0, 0);
        TIFFClose(tif);
    }
    // Tiles past the end of a file whose directory comes first.
    const QString cut = dir.filePath(QStringLiteral("cut.tif"));
    {
        QFile out(cut);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        // Only the first half of the tiled file's bytes is kept.
        out.write(whole.left(whole.size() / 2));
    }
    const struct {
        const char* name;
        QString path;
        const char* reason;
    } cases[] = {
        {"huge", huge, "exceed the limit"},
        {"tiles cut short", cut, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<TPictureFailure> failure = ReadFailure(c.path, kFill);
        ASSERT_TRUE(failure);
        EXPECT_TRUE(failure->Reason.contains(QLatin1String(c.reason))) << failure->Reason.toStdString();
    }
}

}  // namespace

}  // namespace imagesaver::picture
