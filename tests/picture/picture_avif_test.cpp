// AVIF pictures that libavif's own conversion refuses: a clean aperture at
// an odd offset in a 4:2:0 picture, and BT.2020's constant-luminance YCbCr.
#include "picture/picture_reading.h"
#include "colour_profiles.h"
#include "picture_test_files.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

#include <avif/avif.h>

namespace imagesaver::picture {

namespace {

struct ImageDestroy {
    void operator()(avifImage* image) const { avifImageDestroy(image); }
};
using Image = std::unique_ptr<avifImage, ImageDestroy>;

// `image` encoded losslessly (quantizer 0) with its transforms.
QByteArray Encode(avifImage* image)
{
    avifEncoder* encoder = avifEncoderCreate();
    encoder->minQuantizer = encoder->maxQuantizer = AVIF_QUANTIZER_LOSSLESS;
    encoder->speed = AVIF_SPEED_FASTEST;
    avifRWData output = AVIF_DATA_EMPTY;
    const avifResult result = avifEncoderWrite(encoder, image, &output);
    QByteArray bytes;
    if (result == AVIF_RESULT_OK)
        bytes = QByteArray(reinterpret_cast<const char*>(output.data), qsizetype(output.size));
    else
        ADD_FAILURE() << avifResultToString(result) << ": " << encoder->diag.error;
    avifRWDataFree(&output);
    avifEncoderDestroy(encoder);
    return bytes;
}

// The BT.2020 constant-luminance encoding of an R'G'B' colour (0..1 each):
// Y' from the linear luminance, Cb and Cr from B' and R' by BT.2020 table 4.
void ConstantLuminance(double r, double g, double b, double& y, double& cb, double& cr)
{
    auto decode = [](double e) { return e < 4.5 * 0.018053968510807 ? e / 4.5 : std::pow((e + 0.09929682680944) / 1.09929682680944, 1 / 0.45); };
    auto encode = [](double l) { return l < 0.018053968510807 ? 4.5 * l : 1.09929682680944 * std::pow(l, 0.45) - 0.09929682680944; };
    y = encode(0.2627 * decode(r) + 0.6780 * decode(g) + 0.0593 * decode(b));
    const double db = b - y, dr = r - y;
    cb = db <= 0 ? db / 1.9404 : db / 1.5816;
    cr = dr <= 0 ? dr / 1.7184 : dr / 0.9936;
}

using AvifFiles = PictureTestFiles;

}  // namespace

// A clean aperture of 40 x 30 whose left edge falls on column 13 of a 4:2:0
// picture shows exactly those pixels: the left 19 columns of red, the rest
// blue.
TEST_F(AvifFiles, CleanApertureAtAnOddOffsetIsApplied)
{
    QImage source(64, 48, QImage::Format_RGB888);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            source.setPixelColor(x, y, x < 32 ? QColor(220, 30, 30) : QColor(30, 30, 220));
    Image image(avifImageCreate(64, 48, 8, AVIF_PIXEL_FORMAT_YUV420));
    avifRGBImage rgb;
    avifRGBImageSetDefaults(&rgb, image.get());
    rgb.format = AVIF_RGB_FORMAT_RGB;
    rgb.pixels = source.bits();
    rgb.rowBytes = uint32_t(source.bytesPerLine());
    ASSERT_EQ(avifImageRGBToYUV(image.get(), &rgb), AVIF_RESULT_OK);
    // Centred, the 40 columns would start at 12; the offset moves them by 1.
    image->transformFlags |= AVIF_TRANSFORM_CLAP;
    image->clap = avifCleanApertureBox{40, 1, 30, 1, 1, 1, 0, 1};
    const QByteArray bytes = Encode(image.get());
    ASSERT_FALSE(bytes.isEmpty());
    QImage picture;
    QSize full;
    picture = ReadPicture(Write(QStringLiteral("clap.avif"), bytes), kFill, QSize(), &full);
    ASSERT_EQ(picture.size(), QSize(40, 30));
    EXPECT_EQ(full, QSize(40, 30));
    EXPECT_GT(picture.pixelColor(17, 15).red(), 150);   // column 30
    EXPECT_GT(picture.pixelColor(21, 15).blue(), 150);  // column 34
}

// Matrix coefficients 10 are converted: each flat patch comes out as its
// BT.2020 colour converted to sRGB.
TEST_F(AvifFiles, ConstantLuminanceYCbCrIsConverted)
{
    const double colours[4][3] = {{0.7, 0.3, 0.2}, {0.2, 0.6, 0.3}, {0.25, 0.3, 0.7}, {0.5, 0.5, 0.5}};
    Image image(avifImageCreate(64, 64, 10, AVIF_PIXEL_FORMAT_YUV444));
    image->colorPrimaries = AVIF_COLOR_PRIMARIES_BT2020;
    image->transferCharacteristics = AVIF_TRANSFER_CHARACTERISTICS_BT2020_10BIT;
    image->matrixCoefficients = AVIF_MATRIX_COEFFICIENTS_BT2020_CL;
    image->yuvRange = AVIF_RANGE_FULL;
    ASSERT_EQ(avifImageAllocatePlanes(image.get(), AVIF_PLANES_YUV), AVIF_RESULT_OK);
    for (uint32_t y = 0; y < 64; ++y)
        for (uint32_t x = 0; x < 64; ++x) {
            const double* c = colours[(y / 32) * 2 + x / 32];
            double luma, cb, cr;
            ConstantLuminance(c[0], c[1], c[2], luma, cb, cr);
            const uint16_t samples[3] = {uint16_t(std::lround(luma * 1023)), uint16_t(std::lround(cb * 1023 + 512)),
                                         uint16_t(std::lround(cr * 1023 + 512))};
            for (int plane = 0; plane < 3; ++plane)
                std::memcpy(image->yuvPlanes[plane] + y * image->yuvRowBytes[plane] + x * 2, &samples[plane], 2);
        }
    const QByteArray bytes = Encode(image.get());
    ASSERT_FALSE(bytes.isEmpty());
    QImage picture;
    picture = ReadPicture(Write(QStringLiteral("cl.avif"), bytes), kFill);
    ASSERT_EQ(picture.size(), QSize(64, 64));
    const QByteArray bt2020 = test::RgbProfile({0.3127, 0.3290, 0.708, 0.292, 0.170, 0.797, 0.131, 0.046}, 0);
    for (int patch = 0; patch < 4; ++patch) {
        const double* c = colours[patch];
        const QColor expected =
            test::ToSrgb(bt2020, QColor(int(std::lround(c[0] * 255)), int(std::lround(c[1] * 255)), int(std::lround(c[2] * 255))));
        const QColor got = picture.pixelColor((patch % 2) * 32 + 16, (patch / 2) * 32 + 16);
        EXPECT_NEAR(got.red(), expected.red(), 2) << "patch " << patch;
        EXPECT_NEAR(got.green(), expected.green(), 2) << "patch " << patch;
        EXPECT_NEAR(got.blue(), expected.blue(), 2) << "patch " << patch;
    }
}

}  // namespace imagesaver::picture
