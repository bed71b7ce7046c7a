// JPEG XL pictures through libjxl: djxl's pixels at full size and fitted,
// the file's orientation, an animation's first frame, 16-bit gradients
// without bands, and damaged or cancelled files failing cleanly.
#include "picture/picture_fitting.h"
#include "picture/picture_flatten.h"
#include "picture/picture_reading.h"
#include "../support/image_difference.h"
#include "picture_encoders.h"
#include "picture_test_files.h"

#include <gtest/gtest.h>

#include <atomic>

namespace imagesaver::picture {

namespace {

class JxlFiles : public PictureTestFiles {
protected:
    bool Encode(const QString& source, const QString& path, const QStringList& options)
    {
        return RunTool(QStringLiteral("cjxl"), QStringList{source, path} + options);
    }
};

TEST_F(JxlFiles, MatchDjxlAtFullAndFittedSize)
{
    SKIP_WITHOUT_TOOL("cjxl");
    SKIP_WITHOUT_TOOL("djxl");
    // djxl 0.7 writes 16-bit pictures as 16-bit PNG files in a colour
    // space of its choosing, so those are compared with their source.
    const QImage smooth = SmoothPicture(120, 90);
    const QImage deep = smooth.convertToFormat(QImage::Format_RGBX64);
    const struct {
        const char* name;
        QImage source;
        QStringList options;
        bool againstDjxl;
        double tolerance;
    } cases[] = {
        {"lossy", smooth, {"-q", "90"}, true, 1.0},
        {"lossless", smooth, {"-d", "0"}, true, 1.0},
        {"lossless 16-bit", deep, {"-d", "0"}, false, 0.6},
        {"lossy 16-bit", deep, {"-q", "90"}, false, 2.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString source = Save(QStringLiteral("source.png"), c.source, "PNG");
        const QString path = Path(QStringLiteral("a.jxl"));
        const QString reference = Path(QStringLiteral("reference.png"));
        ASSERT_TRUE(Encode(source, path, c.options));
        QImage expected = smooth;
        if (c.againstDjxl) {
            ASSERT_TRUE(RunTool(QStringLiteral("djxl"), {path, reference}));
            expected = QImage(reference).convertToFormat(QImage::Format_RGB888);
        }
        QSize full;
        EXPECT_LT(CompareImages(Read(path, QSize(), &full), expected).Mean, c.tolerance);
        EXPECT_EQ(full, QSize(120, 90));
        const QImage fitted = Read(path, QSize(40, 40), &full);
        EXPECT_EQ(full, QSize(120, 90));
        EXPECT_LT(CompareImages(fitted, ScalePictureSmooth(expected, QSize(40, 30))).Mean, c.tolerance + 0.5);
    }
}

// cjxl keeps a JPEG's Exif orientation as the picture's own when it
// recompresses the JPEG: each comes out as the JPEG does.
TEST_F(JxlFiles, TheOrientationIsApplied)
{
    SKIP_WITHOUT_TOOL("cjxl");
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE(orientation);
        const QString jpeg = QStringLiteral(IMAGESAVER_TEST_DATA "/pictures/jpeg/exif/Landscape_%1.jpg").arg(orientation);
        const QString path = Path(QStringLiteral("o.jxl"));
        ASSERT_TRUE(Encode(jpeg, path, {}));
        const QImage expected = Read(jpeg);
        QSize full;
        const QImage picture = Read(path, QSize(), &full);
        EXPECT_EQ(full, expected.size());
        EXPECT_LT(CompareImages(picture, expected).Mean, 3.0);
    }
}

TEST_F(JxlFiles, AnAnimationShowsItsFirstFrame)
{
    SKIP_WITHOUT_TOOL("cjxl");
    QImage red(40, 30, QImage::Format_RGB888), blue(40, 30, QImage::Format_RGB888);
    red.fill(Qt::red);
    blue.fill(Qt::blue);
    // A two-frame GIF, which cjxl turns into a JPEG XL animation.
    const QString gif = Path(QStringLiteral("a.gif"));
    SKIP_WITHOUT_TOOL("convert");
    ASSERT_TRUE(RunTool(QStringLiteral("convert"), {QStringLiteral("-delay"), QStringLiteral("10"),
                                                    Save(QStringLiteral("r.png"), red, "PNG"),
                                                    Save(QStringLiteral("b.png"), blue, "PNG"), gif}));
    const QString path = Path(QStringLiteral("a.jxl"));
    ASSERT_TRUE(Encode(gif, path, {}));
    EXPECT_LT(CompareImages(Read(path), red).Mean, 1.0);
}

TEST_F(JxlFiles, TranslucentPixelsLieOverTheBackground)
{
    SKIP_WITHOUT_TOOL("cjxl");
    const QImage original = TranslucentPicture(64, 48);
    const QImage expected = FlattenPicture(original, kFill);
    const QString source = Save(QStringLiteral("source.png"), original, "PNG");
    for (const char* distance : {"0", "1"}) {
        SCOPED_TRACE(distance);
        const QString path = Path(QStringLiteral("a.jxl"));
        ASSERT_TRUE(Encode(source, path, {QStringLiteral("-d"), QString::fromLatin1(distance)}));
        EXPECT_LT(CompareImages(Read(path), expected).Mean, 1.5);
    }
}

TEST_F(JxlFiles, SixteenBitGradientsComeOutWithoutBands)
{
    SKIP_WITHOUT_TOOL("cjxl");
    // Four 8-bit levels over 256 columns: dithered, the mean of every 16
    // columns follows the gradient instead of four flat bands.
    QImage ramp(256, 16, QImage::Format_RGBX64);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 256; ++x) {
            const quint16 v = quint16(100 * 257 + 4 * 257 * x / 255);
            ramp.setPixelColor(x, y, QColor::fromRgba64(v, v, v));
        }
    const QString path = Path(QStringLiteral("ramp.jxl"));
    ASSERT_TRUE(Encode(Save(QStringLiteral("ramp.png"), ramp, "PNG"), path, {QStringLiteral("-d"), QStringLiteral("0")}));
    const QImage picture = Read(path);
    ExpectRampWithoutBands(picture, 0);
}

TEST_F(JxlFiles, DamagedOrCancelledReadsFail)
{
    SKIP_WITHOUT_TOOL("cjxl");
    const QString good = Path(QStringLiteral("good.jxl"));
    ASSERT_TRUE(Encode(Save(QStringLiteral("s.png"), SmoothPicture(300, 200), "PNG"), good, {QStringLiteral("-q"), QStringLiteral("80")}));
    const QByteArray bytes = Contents(good);
    QByteArray flipped = bytes;
    for (qsizetype i = bytes.size() / 3; i < bytes.size(); i += 7)
        flipped[i] = char(~flipped[i]);
    std::atomic<bool> cancelled{true};
    const BadFile cases[] = {
        {"cut in half", bytes.left(bytes.size() / 2), nullptr},
        {"only the signature", bytes.left(2), nullptr},
        {"damaged", flipped, nullptr},
        {"cancelled", bytes, &cancelled},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Damaged entropy-coded data may still decode to some picture; cut
        // and cancelled reads never do.
        if (!ReadFails(QStringLiteral("bad.jxl"), c.content, c.cancel)) {
            EXPECT_STREQ(c.name, "damaged");
        }
    }
}

}  // namespace

}  // namespace imagesaver::picture
