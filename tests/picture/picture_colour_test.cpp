// Pictures whose files say what their samples mean (an ICC profile, PNG's
// gamma and chromaticities) arrive as the colour-managed reference shows
// them in sRGB, whole and fitted; pictures that say sRGB arrive untouched.
#include "picture/picture_colour.h"
#include "picture/picture_reading.h"
#include "colour_profiles.h"
#include "picture_test_files.h"

#include <QImage>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <vector>

#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>
#include <webp/encode.h>
#include <webp/mux.h>

namespace imagesaver::picture {

namespace {

using test::AdobeRgbProfile;
using test::CmykProfile;
using test::DisplayP3Profile;
using test::GrayProfile;
using test::SrgbProfile;
using test::ToSrgb;

// Four flat patches of colours that any wide-gamut profile moves far from
// where sRGB would show them, 2 x 2 in a 64 x 64 picture.
const QColor kPatches[4] = {QColor(200, 40, 50), QColor(40, 170, 70), QColor(60, 70, 190), QColor(120, 120, 120)};

QImage Patches()
{
    QImage image(64, 64, QImage::Format_RGB888);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            image.setPixelColor(x, y, kPatches[(y / 32) * 2 + x / 32]);
    return image;
}

// The middle of each patch of a picture of Patches().
QColor PatchOf(const QImage& picture, int patch)
{
    return picture.pixelColor((patch % 2) * picture.width() / 2 + picture.width() / 4,
                              (patch / 2) * picture.height() / 2 + picture.height() / 4);
}

bool Near(QColor a, QColor b, int tolerance)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

std::string Text(QColor c)
{
    return QStringLiteral("(%1, %2, %3)").arg(c.red()).arg(c.green()).arg(c.blue()).toStdString();
}

// A JPEG of `components` samples per pixel (1 gray, 3 RGB, 4 CMYK with the
// Adobe marker, whose inks are stored inverted), quality 100 without colour
// subsampling, with `icc` embedded.
QByteArray JpegWithProfile(int w, int h, int components, const std::function<void(int, int, uchar*)>& pixel,
                           const QByteArray& icc)
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = JDIMENSION(w);
    cinfo.image_height = JDIMENSION(h);
    cinfo.input_components = components;
    cinfo.in_color_space = components == 4 ? JCS_CMYK : components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 100, TRUE);
    for (int c = 0; c < cinfo.num_components; ++c)
        cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
    jpeg_start_compress(&cinfo, TRUE);
    if (!icc.isEmpty())
        jpeg_write_icc_profile(&cinfo, reinterpret_cast<const JOCTET*>(icc.constData()), unsigned(icc.size()));
    std::vector<uchar> row(std::size_t(w) * std::size_t(components));
    while (cinfo.next_scanline < cinfo.image_height) {
        for (int x = 0; x < w; ++x)
            pixel(x, int(cinfo.next_scanline), &row[std::size_t(x) * std::size_t(components)]);
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    QByteArray bytes(reinterpret_cast<const char*>(out), qsizetype(size));
    std::free(out);
    return bytes;
}

QByteArray RgbJpeg(const QImage& rgb888, const QByteArray& icc)
{
    return JpegWithProfile(rgb888.width(), rgb888.height(), 3,
                           [&](int x, int y, uchar* out) { std::memcpy(out, rgb888.constScanLine(y) + x * 3, 3); },
                           icc);
}

// What a PNG says about its colours besides its samples.
struct PngColour {
    QByteArray Icc;
    bool Srgb = false;
    double Gamma = 0;
    const std::array<double, 8>* Chromaticities = nullptr;
};

void WritePng(const QString& path, const QImage& rgb888, const PngColour& colour)
{
    std::FILE* file = std::fopen(QFile::encodeName(path).constData(), "wb");
    ASSERT_TRUE(file);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(rgb888.width()), png_uint_32(rgb888.height()), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!colour.Icc.isEmpty())
        png_set_iCCP(png, info, "test", PNG_COMPRESSION_TYPE_BASE,
                     reinterpret_cast<png_const_bytep>(colour.Icc.constData()), png_uint_32(colour.Icc.size()));
    if (colour.Srgb)
        png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    if (colour.Gamma > 0)
        png_set_gAMA(png, info, colour.Gamma);
    if (const auto* c = colour.Chromaticities)
        png_set_cHRM(png, info, (*c)[0], (*c)[1], (*c)[2], (*c)[3], (*c)[4], (*c)[5], (*c)[6], (*c)[7]);
    png_write_info(png, info);
    for (int y = 0; y < rgb888.height(); ++y)
        png_write_row(png, rgb888.constScanLine(y));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

// A TIFF of 3 (RGB) or 4 (CMYK, 255 = full ink) samples per pixel.
void WriteTiff(const QString& path, int w, int h, int samples, const std::function<void(int, int, uchar*)>& pixel,
               const QByteArray& icc)
{
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "w");
    ASSERT_TRUE(tif);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(w));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(h));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, samples == 4 ? PHOTOMETRIC_SEPARATED : PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 8);
    if (!icc.isEmpty())
        TIFFSetField(tif, TIFFTAG_ICCPROFILE, uint32_t(icc.size()), icc.constData());
    std::vector<uchar> row(std::size_t(w) * std::size_t(samples));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x)
            pixel(x, y, &row[std::size_t(x) * std::size_t(samples)]);
        TIFFWriteScanline(tif, row.data(), uint32_t(y), 0);
    }
    TIFFClose(tif);
}

// A lossless WebP with `icc` in its ICCP chunk (none when empty).
QByteArray WebpWithProfile(const QImage& rgb888, const QByteArray& icc)
{
    uint8_t* encoded = nullptr;
    const std::size_t size = WebPEncodeLosslessRGB(rgb888.constBits(), rgb888.width(), rgb888.height(),
                                                   int(rgb888.bytesPerLine()), &encoded);
    const WebPData image{encoded, size};
    const WebPData profile{reinterpret_cast<const uint8_t*>(icc.constData()), std::size_t(icc.size())};
    WebPMux* mux = WebPMuxNew();
    WebPMuxSetImage(mux, &image, 0);
    if (!icc.isEmpty())
        WebPMuxSetChunk(mux, "ICCP", &profile, 0);
    WebPData assembled{};
    WebPMuxAssemble(mux, &assembled);
    QByteArray bytes(reinterpret_cast<const char*>(assembled.bytes), qsizetype(assembled.size));
    WebPDataClear(&assembled);
    WebPMuxDelete(mux);
    WebPFree(encoded);
    return bytes;
}

class ColourFiles : public PictureTestFiles {
protected:
    // Reads `path` whole and fitted to half its size, and expects each
    // patch as `expected` says, within `tolerance` levels.
    void ExpectPatches(const QString& path, const std::function<QColor(int)>& reference, int tolerance)
    {
        QColor expected[4];
        for (int patch = 0; patch < 4; ++patch)
            expected[patch] = reference(patch);
        for (const QSize fit : {QSize(), QSize(32, 32)}) {
            QImage picture;
            picture = ReadPicture(path, Qt::black, fit);
            for (int patch = 0; patch < 4; ++patch) {
                const QColor got = PatchOf(picture, patch);
                EXPECT_TRUE(Near(got, expected[patch], tolerance))
                    << path.toStdString() << " fitted " << !fit.isEmpty() << " patch " << patch << ": " << Text(got)
                    << " against " << Text(expected[patch]);
            }
        }
    }
};

}  // namespace

// Phone photos in Display P3 and camera photos in Adobe RGB, in each format
// that carries an ICC profile, come out as the colour-managed reference
// shows them; a profile that is sRGB under another name changes nothing.
TEST_F(ColourFiles, RgbProfilesOfEveryFormatAreConverted)
{
    const QImage patches = Patches();
    const QByteArray p3 = DisplayP3Profile(), adobe = AdobeRgbProfile();
    struct Case {
        QString name;
        QByteArray icc;
        int tolerance;
    };
    const std::vector<Case> cases = {
        {Write(QStringLiteral("p3.jpg"), RgbJpeg(patches, p3)), p3, 2},
        {Write(QStringLiteral("adobe.jpg"), RgbJpeg(patches, adobe)), adobe, 2},
        {Write(QStringLiteral("adobe.webp"), WebpWithProfile(patches, adobe)), adobe, 1},
        {Write(QStringLiteral("p3.webp"), WebpWithProfile(patches, p3)), p3, 1},
    };
    for (const Case& c : cases)
        ExpectPatches(c.name, [&](int patch) { return ToSrgb(c.icc, kPatches[patch]); }, c.tolerance);

    const QString png = Path(QStringLiteral("p3.png"));
    WritePng(png, patches, {p3});
    ExpectPatches(png, [&](int patch) { return ToSrgb(p3, kPatches[patch]); }, 1);
    const QString tiff = Path(QStringLiteral("adobe.tif"));
    WriteTiff(tiff, 64, 64, 3, [&](int x, int y, uchar* out) { std::memcpy(out, patches.constScanLine(y) + x * 3, 3); },
              adobe);
    ExpectPatches(tiff, [&](int patch) { return ToSrgb(adobe, kPatches[patch]); }, 1);

    // Checked, so that the cases above could not pass by chance.
    EXPECT_FALSE(Near(ToSrgb(p3, kPatches[0]), kPatches[0], 5));
    EXPECT_FALSE(Near(ToSrgb(adobe, kPatches[1]), kPatches[1], 5));

    QImage plain, tagged;
    plain = ReadPicture(Write(QStringLiteral("plain.jpg"), RgbJpeg(patches, QByteArray())), Qt::black);
    tagged = ReadPicture(Write(QStringLiteral("srgb.jpg"), RgbJpeg(patches, SrgbProfile())), Qt::black);
    EXPECT_EQ(tagged, plain);
}

// Colours are converted row by row as the reader and the fitting finish
// each row: every row exactly once, whole and fitted, also when a WebP
// arrives in several pieces (each converting the rows it completed). A
// profiled picture equals the same picture read untagged and then converted
// as a whole.
TEST_F(ColourFiles, EveryRowIsConvertedOnce)
{
    // Noise, so that the lossless WebP spans several of the reader's pieces,
    // and no two rows alike, so that a row converted twice or not at all shows.
    QImage noise(613, 509, QImage::Format_RGB888);
    std::mt19937 random(7);
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width() * 3; ++x)
            noise.scanLine(y)[x] = uchar(random());
    const QByteArray p3 = DisplayP3Profile();
    const QString plainPng = Path(QStringLiteral("plain.png")), p3Png = Path(QStringLiteral("p3.png"));
    WritePng(plainPng, noise, {});
    WritePng(p3Png, noise, {p3});
    auto rgb = [&](int x, int y, uchar* out) { std::memcpy(out, noise.constScanLine(y) + x * 3, 3); };
    const QString plainTiff = Path(QStringLiteral("plain.tif")), p3Tiff = Path(QStringLiteral("p3.tif"));
    WriteTiff(plainTiff, noise.width(), noise.height(), 3, rgb, QByteArray());
    WriteTiff(p3Tiff, noise.width(), noise.height(), 3, rgb, p3);
    const QByteArray p3Webp = WebpWithProfile(noise, p3);
    ASSERT_GT(p3Webp.size(), 3 * 256 * 1024);
    const std::pair<QString, QString> files[] = {
        {Write(QStringLiteral("plain.jpg"), RgbJpeg(noise, QByteArray())), Write(QStringLiteral("p3.jpg"), RgbJpeg(noise, p3))},
        {plainPng, p3Png},
        {plainTiff, p3Tiff},
        {Write(QStringLiteral("plain.webp"), WebpWithProfile(noise, QByteArray())), Write(QStringLiteral("p3.webp"), p3Webp)},
    };
    PictureColour colour;
    colour.Icc = p3;
    const PictureColourConverter converter(colour);
    ASSERT_FALSE(converter.IsIdentityFor8Bit());
    for (const auto& [plain, profiled] : files)
        for (const QSize fit : {QSize(), QSize(200, 150)}) {
            QImage expected, got;
            expected = ReadPicture(plain, Qt::black, fit);
            got = ReadPicture(profiled, Qt::black, fit);
            expected = expected.convertToFormat(QImage::Format_RGB888);
            converter.Convert8BitPicture(expected);
            EXPECT_EQ(got.convertToFormat(QImage::Format_RGB888), expected)
                << profiled.toStdString() << " fitted " << !fit.isEmpty();
        }
}

// What a profile's conversion takes is kept for the next picture with the
// same profile: more profiles than are kept, met in turn and then again
// (each made anew once it was let go), each convert as their own profile
// says, never as another's, and alike by their bytes or their PNG chunks.
TEST(PictureColourConverter, ProfilesMetAgainConvertAsTheFirstTime)
{
    const QColor colour(200, 90, 40);
    std::vector<PictureColour> colours;
    std::vector<QByteArray> references;
    for (int step = 0; step < 12; ++step) {
        const double gamma = 1.0 + 0.15 * step;
        PictureColour icc;
        icc.Icc = test::RgbProfile(step % 2 ? test::kP3Chromaticities : test::kAdobeChromaticities, gamma);
        PictureColour chunks;
        chunks.Gamma = 1.0 / gamma;
        chunks.Chromaticities = step % 2 ? test::kP3Chromaticities : test::kAdobeChromaticities;
        colours.insert(colours.end(), {icc, chunks});
        references.insert(references.end(), 2, icc.Icc);
    }
    for (int round = 0; round < 2; ++round)
        for (std::size_t i = 0; i < colours.size(); ++i) {
            const PictureColourConverter converter(colours[i]);
            unsigned char rgb[3] = {uchar(colour.red()), uchar(colour.green()), uchar(colour.blue())};
            converter.Convert8BitRow(rgb, 1);
            const QColor expected = ToSrgb(references[i], colour);
            EXPECT_TRUE(Near(QColor(rgb[0], rgb[1], rgb[2]), expected, 1))
                << "round " << round << " colour " << i << ": " << Text(QColor(rgb[0], rgb[1], rgb[2])) << " against "
                << Text(expected);
            // Wide rows too, through the 16-bit transform kept for the profile.
            const std::uint16_t wide[3] = {std::uint16_t(colour.red() * 257), std::uint16_t(colour.green() * 257),
                                           std::uint16_t(colour.blue() * 257)};
            unsigned char fromWide[3] = {};
            converter.ConvertWideRow(wide, fromWide, 1, 0, 0);
            EXPECT_TRUE(Near(QColor(fromWide[0], fromWide[1], fromWide[2]), expected, 2))
                << "round " << round << " colour " << i << ", wide: " << Text(QColor(fromWide[0], fromWide[1], fromWide[2]))
                << " against " << Text(expected);
        }
}

// PNG's own colour chunks, in the order of precedence PNG gives them.
TEST_F(ColourFiles, PngGammaAndChromaticitiesAreConverted)
{
    const QImage patches = Patches();
    struct Case {
        const char* name;
        PngColour colour;
        QByteArray reference;  // empty: shown as stored
    };
    const std::vector<Case> cases = {
        {"linear.png", {QByteArray(), false, 1.0, nullptr}, test::RgbProfile(test::kSrgbChromaticities, 1.0)},
        {"mac.png", {QByteArray(), false, 1 / 1.8, nullptr}, test::RgbProfile(test::kSrgbChromaticities, 1.8)},
        {"p3-gamma.png", {QByteArray(), false, 1 / 2.2, &test::kP3Chromaticities},
         test::RgbProfile(test::kP3Chromaticities, 2.2)},
        // gAMA 1/2.2 is how PNG writers label sRGB.
        {"srgb-gamma.png", {QByteArray(), false, 1 / 2.2, nullptr}, QByteArray()},
        {"srgb-chunk.png", {QByteArray(), true, 0, nullptr}, QByteArray()},
    };
    for (const Case& c : cases) {
        const QString path = Path(QLatin1String(c.name));
        WritePng(path, patches, c.colour);
        ExpectPatches(
            path,
            [&](int patch) { return c.reference.isEmpty() ? kPatches[patch] : ToSrgb(c.reference, kPatches[patch]); },
            1);
    }
}

// A CMYK JPEG or TIFF made for a press shows as its profile says, black
// included; a gray JPEG with a gray profile likewise.
TEST_F(ColourFiles, InkAndGrayProfilesAreConverted)
{
    const QByteArray cmyk = CmykProfile();
    ASSERT_FALSE(cmyk.isEmpty());
    // Ink per patch (255 = full ink): a red, a green, a blue and a dark gray
    // made partly of black.
    const uchar inks[4][4] = {{20, 200, 180, 0}, {190, 30, 200, 10}, {200, 170, 10, 0}, {40, 30, 30, 150}};
    auto ink = [&](int x, int y, uchar* out, bool inverted) {
        const uchar* i = inks[(y / 32) * 2 + x / 32];
        for (int c = 0; c < 4; ++c)
            out[c] = inverted ? uchar(255 - i[c]) : i[c];
    };
    auto reference = [&](int patch) {
        uchar rgb[3];
        ToSrgb(cmyk, TYPE_CMYK_8, inks[patch], rgb, 1);
        return QColor(rgb[0], rgb[1], rgb[2]);
    };
    // Adobe's CMYK JPEGs store their inks inverted.
    const QString jpeg = Write(QStringLiteral("ink.jpg"),
                               JpegWithProfile(64, 64, 4, [&](int x, int y, uchar* out) { ink(x, y, out, true); }, cmyk));
    ExpectPatches(jpeg, reference, 2);
    const QString tiff = Path(QStringLiteral("ink.tif"));
    WriteTiff(tiff, 64, 64, 4, [&](int x, int y, uchar* out) { ink(x, y, out, false); }, cmyk);
    ExpectPatches(tiff, reference, 1);
    // Checked, so that the cases above could not pass with the plain formula.
    EXPECT_GT(std::abs((255 - 40) * (255 - 150) / 255 - reference(3).red()), 5);

    const QByteArray gray = GrayProfile(1.8);
    const uchar levels[4] = {40, 90, 160, 220};
    const QString grayJpeg = Write(
        QStringLiteral("gray.jpg"),
        JpegWithProfile(64, 64, 1, [&](int x, int y, uchar* out) { *out = levels[(y / 32) * 2 + x / 32]; }, gray));
    ExpectPatches(
        grayJpeg,
        [&](int patch) {
            uchar rgb[3];
            ToSrgb(gray, TYPE_GRAY_8, &levels[patch], rgb, 1);
            return QColor(rgb[0], rgb[1], rgb[2]);
        },
        2);
}

}  // namespace imagesaver::picture
