// Camera RAW files through LibRaw: the embedded preview, turned by the RAW
// file's orientation, when it is large enough; the half-size demosaic when
// there is none; damaged and cancelled reads fail cleanly. No camera file can
// be had here, so the test writes minimal DNG files through libtiff: a CFA
// sensor picture with, optionally, a JPEG preview in the first directory, as
// cameras and converters write them.
#include "picture/picture_exif.h"
#include "picture/picture_loading.h"
#include "picture_encoders.h"
#include "picture_test_files.h"

#include <QBuffer>
#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include <tiffio.h>

namespace {

const QColor kFill(10, 200, 30);
constexpr uint8_t kCfaPattern[4] = {0, 1, 1, 2};  // RGGB

class RawFiles : public PictureTestFiles {
protected:
    // A DNG of `sensor` (a Bayer mosaic of it, 16 bits) with `preview`, when
    // not null, as a JPEG in the first directory and the sensor picture in a
    // sub-directory; `orientation` is the DNG's Orientation tag.
    QString WriteDng(const QString& name, const QImage& sensor, const QImage& preview, int orientation)
    {
        const QString path = dir.filePath(name);
        TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "w");
        EXPECT_NE(tif, nullptr);
        if (!tif)
            return path;
        static const uint8_t version[4] = {1, 4, 0, 0};
        auto identity = [&] {
            TIFFSetField(tif, TIFFTAG_DNGVERSION, version);
            TIFFSetField(tif, TIFFTAG_MAKE, "Test");
            TIFFSetField(tif, TIFFTAG_MODEL, "Camera");
            TIFFSetField(tif, TIFFTAG_ORIENTATION, uint16_t(orientation));
        };
        if (!preview.isNull()) {
            QByteArray jpeg;
            QBuffer buffer(&jpeg);
            buffer.open(QIODevice::WriteOnly);
            EXPECT_TRUE(preview.save(&buffer, "JPEG", 95));
            TIFFSetField(tif, TIFFTAG_SUBFILETYPE, uint32_t(FILETYPE_REDUCEDIMAGE));
            TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(preview.width()));
            TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(preview.height()));
            TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
            TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(3));
            TIFFSetField(tif, TIFFTAG_COMPRESSION, uint16_t(COMPRESSION_JPEG));
            TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, uint16_t(PHOTOMETRIC_YCBCR));
            TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(preview.height()));
            identity();
            uint64_t subIfd = 0;
            TIFFSetField(tif, TIFFTAG_SUBIFD, uint16_t(1), &subIfd);
            TIFFWriteRawStrip(tif, 0, jpeg.data(), jpeg.size());
            TIFFWriteDirectory(tif);
        }
        const int w = sensor.width(), h = sensor.height();
        TIFFSetField(tif, TIFFTAG_SUBFILETYPE, uint32_t(0));
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(w));
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(h));
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(16));
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
        TIFFSetField(tif, TIFFTAG_COMPRESSION, uint16_t(COMPRESSION_NONE));
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, uint16_t(PHOTOMETRIC_CFA));
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(h));
        if (preview.isNull())
            identity();
        static const uint16_t repeat[2] = {2, 2};
        TIFFSetField(tif, TIFFTAG_CFAREPEATPATTERNDIM, repeat);
        TIFFSetField(tif, TIFFTAG_CFAPATTERN, 4, kCfaPattern);
        std::vector<uint16_t> mosaic(std::size_t(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const QColor c = sensor.pixelColor(x, y);
                const int channel = kCfaPattern[(y % 2) * 2 + x % 2];
                mosaic[std::size_t(y) * w + x] = uint16_t((channel == 0 ? c.red() : channel == 1 ? c.green() : c.blue()) * 257);
            }
        TIFFWriteRawStrip(tif, 0, mosaic.data(), tmsize_t(mosaic.size() * 2));
        TIFFWriteDirectory(tif);
        TIFFClose(tif);
        return path;
    }

    static QImage Read(const QString& path, QSize fit, QSize* full, const std::atomic<bool>* cancelled = nullptr)
    {
        QImage picture;
        ReadPictureFile(picture, path, kFill, fit, full, cancelled);
        EXPECT_EQ(picture.format(), QImage::Format_RGB888);
        return picture;
    }
};

TEST_F(RawFiles, TheEmbeddedPreviewShowsTurnedByTheRawOrientation)
{
    const QImage sensor = SmoothPicture(64, 48);
    for (int orientation : {1, 3, 6, 8}) {
        SCOPED_TRACE(orientation);
        const QString path = WriteDng(QStringLiteral("p%1.DNG").arg(orientation), sensor, sensor, orientation);
        const QImage expected = ApplyExifOrientation(sensor, orientation);
        QSize full;
        const QImage picture = Read(path, QSize(), &full);
        EXPECT_EQ(full, expected.size());
        EXPECT_LT(MeanDifference(picture, expected), 2.0);
        // Fitted while the preview is decoded.
        const QImage fitted = Read(path, QSize(32, 32), &full);
        EXPECT_EQ(full, expected.size());
        EXPECT_EQ(fitted.size(), expected.size().scaled(32, 32, Qt::KeepAspectRatio));
    }
}

TEST_F(RawFiles, WithoutALargeEnoughPreviewTheSensorIsDemosaicedAtHalfSize)
{
    // A flat grey sensor, so the demosaic's colours can be checked without
    // a camera profile; a preview of a quarter of the sensor's width is a
    // thumbnail, not a preview.
    QImage grey(64, 48, QImage::Format_RGB888);
    grey.fill(QColor(128, 128, 128));
    const QImage thumbnail = SmoothPicture(16, 12);
    for (const bool withThumbnail : {false, true}) {
        SCOPED_TRACE(withThumbnail);
        const QString path =
            WriteDng(QStringLiteral("n.dng"), grey, withThumbnail ? thumbnail : QImage(), 6);
        QSize full;
        const QImage picture = Read(path, QSize(), &full);
        EXPECT_EQ(full, QSize(24, 32));
        ASSERT_EQ(picture.size(), QSize(24, 32));
        const QColor centre = picture.pixelColor(12, 16);
        EXPECT_NEAR(centre.red(), centre.green(), 12);
        EXPECT_NEAR(centre.blue(), centre.green(), 12);
        EXPECT_GT(centre.green(), 40);
    }
}

TEST_F(RawFiles, DamagedOrCancelledReadsFail)
{
    const QImage sensor = SmoothPicture(64, 48);
    QFile file(WriteDng(QStringLiteral("good.dng"), sensor, sensor, 1));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    std::atomic<bool> cancelled{true};
    const struct {
        const char* name;
        const char* file;
        QByteArray content;
        const std::atomic<bool>* cancel;
    } cases[] = {
        {"cut in the preview", "a.dng", bytes.left(400), nullptr},
        {"not a picture", "b.nef", QByteArray(5000, 'x'), nullptr},
        {"empty", "c.cr2", QByteArray(), nullptr},
        {"cancelled", "d.dng", bytes, &cancelled},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QImage target(1, 1, QImage::Format_RGB888);
        target.fill(Qt::red);
        const QImage before = target;
        EXPECT_THROW(ReadPictureFile(target, Write(QString::fromLatin1(c.file), c.content), kFill, QSize(40, 40),
                                     nullptr, c.cancel),
                     PictureReadError);
        EXPECT_EQ(target, before);
    }
}

}  // namespace
