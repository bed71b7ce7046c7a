// WebP pictures through libwebp: Qt's pixels at full size, scaled by libwebp
// while decoding when fitted, and refused when damaged, too large or
// cancelled.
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

#include <atomic>

namespace imagesaver::picture {

namespace {

class WebpFiles : public PictureTestFiles {
protected:
    // Encodes through Qt's WebP writer into memory, so each case can write its bytes under one
    // file name.
    static QByteArray Encode(const QImage& image, int quality)
    {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        EXPECT_TRUE(image.save(&buffer, "WEBP", quality));
        return bytes;
    }
};

TEST_F(WebpFiles, FullSizeGivesQtsPixelsAndFittedIsScaledWhileDecoding)
{
    const struct {
        const char* name;
        bool alpha;
        int quality;  // 100: lossless
    } cases[] = {
        {"lossy", false, 80}, {"lossy with alpha", true, 80}, {"lossless", false, 100}, {"lossless with alpha", true, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case writes the same file name, replacing the previous case's file.
        const QString path = Write(QStringLiteral("a.webp"), Encode(Gradient(93, 61, c.alpha), c.quality));
        // Qt's reader, flattened over kFill, gives the reference at full size.
        const QImage expected = FlattenPicture(QImageReader(path, "webp").read(), kFill);
        QImage picture;
        QSize full;
        picture = ReadPicture(path, kFill, QSize(), &full);
        EXPECT_EQ(full, QSize(93, 61));
        EXPECT_EQ(picture, expected);

        // Fitted: libwebp's scaling, close to a smooth shrink of Qt's picture.
        picture = ReadPicture(path, kFill, QSize(31, 31), &full);
        EXPECT_EQ(full, QSize(93, 61));
        // 93 x 61 fitted in 31 x 31 scales by a third: 93 / 3 = 31 and 61 / 3 = 20.3, which comes
        // out as 20 rows.
        ASSERT_EQ(picture.size(), QSize(31, 20));
        EXPECT_EQ(picture.format(), QImage::Format_RGB888);
        const QImage shrunk = expected.scaled(31, 20, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // On average the two shrinks differ by fewer than 12 levels a channel.
        EXPECT_LT(CompareImages(picture, shrunk).Mean, 12);
    }
}

TEST_F(WebpFiles, DamagedHugeOrCancelledReadsFail)
{
    const QByteArray lossy = Encode(Gradient(93, 61, true), 80);
    // A lossless header claiming 16383 x 16383 pixels and nothing more.
    QByteArray huge("RIFF\x1a\x00\x00\x00WEBPVP8L\x0d\x00\x00\x00\x2f\xfe\xff\xff\x0f\x00", 26);
    huge.append(QByteArray(8, '\0'));
    QByteArray garbled = lossy;
    // From byte 60 on, every seventh byte is changed by a fixed XOR, while the bytes before it are
    // left as written.
    for (qsizetype i = 60; i < garbled.size(); i += 7)
        garbled[i] = char(garbled[i] ^ 0x5a);
    // The flag is set before the read starts, so this read is cancelled from the outset.
    const std::atomic<bool> cancel{true};
    const struct {
        const char* name;
        QByteArray bytes;
        const std::atomic<bool>* cancelled;
        const char* reason;
    } cases[] = {
        {"cut short", lossy.left(lossy.size() * 2 / 3), nullptr, "the file ends early"},
        {"huge", huge, nullptr, "exceed the limit"},
        {"garbled", garbled, nullptr, ""},
        {"cancelled", lossy, &cancel, "cancelled"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<TPictureFailure> failure =
            ReadFailure(Write(QStringLiteral("b.webp"), c.bytes), kFill, QSize(40, 40), c.cancelled);
        ASSERT_TRUE(failure);
        EXPECT_TRUE(failure->Reason.contains(QLatin1String(c.reason))) << failure->Reason.toStdString();
    }
}

}  // namespace

}  // namespace imagesaver::picture
