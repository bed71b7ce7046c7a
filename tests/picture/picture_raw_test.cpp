// Camera RAW files through LibRaw: the embedded preview, turned by the RAW
// file's orientation, when it is large enough; the half-size demosaic when
// there is none; damaged and cancelled reads fail cleanly. No camera file can
// be had here, so the test writes minimal DNG files through libtiff: a CFA
// sensor picture with, optionally, a JPEG preview in the first directory, as
// cameras and converters write them.
#include "picture/picture_exif.h"
#include "picture/picture_reading.h"
#include "dng_writer.h"
#include "../support/image_difference.h"
#include "picture_encoders.h"
#include "picture_test_files.h"

#include <gtest/gtest.h>

#include <atomic>

namespace imagesaver::picture {

namespace {

class RawFiles : public PictureTestFiles {
protected:
    QString WriteDng(const QString& name, const QImage& sensor, const QImage& preview, int orientation)
    {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(WriteMinimalDng(path, sensor, preview, orientation));
        return path;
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
        EXPECT_LT(CompareImages(picture, expected).Mean, 2.0);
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

// LibRaw 0.20 reads a "layer" preview (compression 0) at three times its
// stated length into a buffer of its pixels, and gathers a bitmap shorter
// than its pixels from strips it never sums: such previews are not read at
// all (the sensor is shown), while a well-formed bitmap preview still is.
TEST_F(RawFiles, PreviewsLibRawWouldReadPastItsBufferAreNotRead)
{
    QImage sensor(32, 32, QImage::Format_RGB888);
    sensor.fill(QColor(128, 128, 128));
    QImage preview(16, 16, QImage::Format_RGB888);
    preview.fill(QColor(250, 20, 20));
    const struct {
        const char* name;
        qint64 stripBytes;
        int compression;
        bool previewShown;
    } cases[] = {
        {"layer preview stating 1300 bytes", 1300, 0, false},
        {"bitmap shorter than its pixels", 700, -1, false},
        {"bitmap of its pixels", -1, -1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DngPreview layout;
        layout.Picture = preview;
        layout.Jpeg = false;
        layout.StripBytes = c.stripBytes;
        layout.StatedCompression = c.compression;
        const QString path = dir.filePath(QStringLiteral("hostile.dng"));
        ASSERT_TRUE(picture::WriteDng(path, sensor, layout, 1));
        const QImage picture = Read(path);
        ASSERT_EQ(picture.size(), QSize(16, 16));
        const QColor centre = picture.pixelColor(8, 8);
        if (c.previewShown) {
            EXPECT_EQ(centre, QColor(250, 20, 20));
        } else {
            EXPECT_NEAR(centre.red(), centre.green(), 12);
            EXPECT_NEAR(centre.blue(), centre.green(), 12);
        }
    }
}

TEST_F(RawFiles, DamagedOrCancelledReadsFail)
{
    const QImage sensor = SmoothPicture(64, 48);
    const QByteArray bytes = Contents(WriteDng(QStringLiteral("good.dng"), sensor, sensor, 1));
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
        EXPECT_TRUE(ReadFails(QString::fromLatin1(c.file), c.content, c.cancel));
    }
}

}  // namespace

}  // namespace imagesaver::picture
