// JPEG XL pictures through libjxl: djxl's pixels at full size and fitted,
// the file's orientation, an animation's first frame, 16-bit gradients
// without bands, and damaged or cancelled files failing cleanly.
#include "picture/picture_fitting.h"
#include "picture/picture_flatten.h"
#include "picture/picture_colour.h"
#include "picture/picture_jxl.h"
#include "picture/picture_reading.h"
#include "../support/image_difference.h"
#include "colour_profiles.h"
#include "picture_encoders.h"
#include "picture_test_files.h"

#include <QColorSpace>
#include <QFileInfo>
#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <cstdarg>
#include <cstdio>
#include <functional>
#include <vector>

#include <jxl/decode.h>
#include <jxl/encode.h>
#include <unistd.h>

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

// A 16-bit photo in Display P3, as phones and raw converters export it:
// large enough that the reader feeds it to libjxl in several pieces, and
// shown as the colour-managed reference shows it.
TEST_F(JxlFiles, SixteenBitDisplayP3PhotosAreConverted)
{
    SKIP_WITHOUT_TOOL("cjxl");
    const QByteArray p3 = test::DisplayP3Profile();
    QImage photo(640, 480, QImage::Format_RGBX64);
    std::uint32_t noise = 12345;
    for (int y = 0; y < photo.height(); ++y) {
        auto* row = reinterpret_cast<quint16*>(photo.scanLine(y));
        for (int x = 0; x < photo.width(); ++x) {
            noise = noise * 1664525u + 1013904223u;
            // Saturated colours, where P3 and sRGB differ most, and fine
            // noise that keeps the file from compressing well.
            row[4 * x] = quint16(40000 + 20000 * x / photo.width() + (noise >> 24));
            row[4 * x + 1] = quint16(8000 + 30000 * y / photo.height() + ((noise >> 16) & 0xff));
            row[4 * x + 2] = quint16(12000 + ((noise >> 8) & 0xff));
            row[4 * x + 3] = 0xffff;
        }
    }
    photo.setColorSpace(QColorSpace::fromIccProfile(p3));
    ASSERT_TRUE(photo.colorSpace().isValid());
    const QString path = Path(QStringLiteral("p3.jxl"));
    ASSERT_TRUE(Encode(Save(QStringLiteral("p3.png"), photo, "PNG"), path,
                       {QStringLiteral("-d"), QStringLiteral("0"), QStringLiteral("-e"), QStringLiteral("1")}));
    ASSERT_GT(QFileInfo(path).size(), 512 * 1024);

    std::vector<quint16> samples;
    for (int y = 0; y < photo.height(); ++y) {
        const auto* row = reinterpret_cast<const quint16*>(photo.constScanLine(y));
        for (int x = 0; x < photo.width(); ++x)
            samples.insert(samples.end(), row + 4 * x, row + 4 * x + 3);
    }
    QImage expected(photo.size(), QImage::Format_RGB888);  // rows of 1920 bytes, without padding
    test::ToSrgb(p3, TYPE_RGB_16, samples.data(), expected.bits(), photo.width() * photo.height());
    const QImage picture = Read(path);
    ASSERT_FALSE(picture.isNull());
    EXPECT_LT(CompareImages(picture, expected).Mean, 0.8);
    // Checked, so that the comparison could not pass unconverted.
    EXPECT_GT(CompareImages(photo.convertToFormat(QImage::Format_RGB888), expected).Mean, 3.0);
}

// Everything written on standard error while `run` runs.
QByteArray StandardErrorOf(const std::function<void()>& run)
{
    QTemporaryFile capture;
    EXPECT_TRUE(capture.open());
    std::fflush(stderr);
    const int saved = dup(2);
    dup2(capture.handle(), 2);
    run();
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    capture.seek(0);
    return capture.readAll();
}

// The file `encoder` makes of what it was given (when `ready`), or nothing.
// The encoder is destroyed.
QByteArray EncodedBytes(JxlEncoder* encoder, bool ready)
{
    QByteArray bytes;
    if (ready) {
        JxlEncoderCloseInput(encoder);
        std::vector<uint8_t> buffer(1 << 16);
        JxlEncoderStatus status = JXL_ENC_NEED_MORE_OUTPUT;
        while (status == JXL_ENC_NEED_MORE_OUTPUT) {
            uint8_t* next = buffer.data();
            std::size_t room = buffer.size();
            status = JxlEncoderProcessOutput(encoder, &next, &room);
            bytes.append(reinterpret_cast<const char*>(buffer.data()), qsizetype(buffer.size() - room));
        }
        if (status != JXL_ENC_SUCCESS)
            bytes.clear();
    }
    JxlEncoderDestroy(encoder);
    return bytes;
}

// A lossless CMYK JPEG XL as print workflows write it: cyan, magenta and
// yellow in the colour channels and black in an extra channel, all stored
// with 0 as full ink, and the press's CMYK profile.
QByteArray CmykJxl(int w, int h, const std::function<void(int, int, uchar*)>& ink, const QByteArray& icc)
{
    std::vector<uchar> cmy(std::size_t(w) * std::size_t(h) * 3), black(std::size_t(w) * std::size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uchar pixel[4];
            ink(x, y, pixel);
            const std::size_t at = std::size_t(y) * std::size_t(w) + std::size_t(x);
            for (int c = 0; c < 3; ++c)
                cmy[at * 3 + std::size_t(c)] = uchar(255 - pixel[c]);
            black[at] = uchar(255 - pixel[3]);
        }
    JxlEncoder* encoder = JxlEncoderCreate(nullptr);
    JxlBasicInfo info;
    JxlEncoderInitBasicInfo(&info);
    info.xsize = uint32_t(w);
    info.ysize = uint32_t(h);
    info.bits_per_sample = 8;
    info.num_extra_channels = 1;
    info.uses_original_profile = JXL_TRUE;
    JxlExtraChannelInfo extra;
    JxlEncoderInitExtraChannelInfo(JXL_CHANNEL_BLACK, &extra);
    extra.bits_per_sample = 8;
    JxlEncoderFrameSettings* settings = nullptr;
    const JxlPixelFormat colourFormat{3, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    const JxlPixelFormat blackFormat{1, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    const bool ready =
        JxlEncoderSetBasicInfo(encoder, &info) == JXL_ENC_SUCCESS &&
        JxlEncoderSetExtraChannelInfo(encoder, 0, &extra) == JXL_ENC_SUCCESS &&
        JxlEncoderSetICCProfile(encoder, reinterpret_cast<const uint8_t*>(icc.constData()), std::size_t(icc.size())) ==
            JXL_ENC_SUCCESS &&
        (settings = JxlEncoderFrameSettingsCreate(encoder, nullptr)) != nullptr &&
        JxlEncoderSetFrameLossless(settings, JXL_TRUE) == JXL_ENC_SUCCESS &&
        JxlEncoderAddImageFrame(settings, &colourFormat, cmy.data(), cmy.size()) == JXL_ENC_SUCCESS &&
        JxlEncoderSetExtraChannelBuffer(settings, &blackFormat, black.data(), black.size(), 0) == JXL_ENC_SUCCESS;
    return EncodedBytes(encoder, ready);
}

// The black of a CMYK picture counts, as its profile says.
TEST_F(JxlFiles, CmykKeepsItsBlack)
{
    const QByteArray icc = test::CmykProfile();
    const uchar inks[4][4] = {{20, 200, 180, 0}, {190, 30, 200, 10}, {0, 0, 0, 200}, {40, 30, 30, 150}};
    const QByteArray bytes =
        CmykJxl(64, 64, [&](int x, int y, uchar* out) { std::memcpy(out, inks[(y / 32) * 2 + x / 32], 4); }, icc);
    ASSERT_FALSE(bytes.isEmpty());
    const QString path = Write(QStringLiteral("ink.jxl"), bytes);
    for (const QSize fit : {QSize(), QSize(32, 32)}) {
        QImage picture;
        picture = ReadPicture(path, kFill, fit);
        ASSERT_FALSE(picture.isNull());
        for (int patch = 0; patch < 4; ++patch) {
            uchar expected[3];
            test::ToSrgb(icc, TYPE_CMYK_8, inks[patch], expected, 1);
            const QColor got = picture.pixelColor((patch % 2) * picture.width() / 2 + picture.width() / 4,
                                                  (patch / 2) * picture.height() / 2 + picture.height() / 4);
            EXPECT_NEAR(got.red(), expected[0], 1) << "patch " << patch;
            EXPECT_NEAR(got.green(), expected[1], 1) << "patch " << patch;
            EXPECT_NEAR(got.blue(), expected[2], 1) << "patch " << patch;
        }
    }
}

// What fortified C code calls for fprintf and vfprintf, which the reader
// defines to catch libjxl's traces.
extern "C" int __vfprintf_chk(std::FILE* stream, int check, const char* format, std::va_list arguments);

void Print(std::FILE* stream, const char* format, ...)
{
    std::va_list arguments;
    va_start(arguments, format);
    __vfprintf_chk(stream, 1, format, arguments);
    va_end(arguments);
}

// Every line but libjxl's traces reaches its stream as it was formatted.
TEST(JxlTraces, OnlyLibjxlsTracesAreCaught)
{
    QTemporaryFile capture;
    ASSERT_TRUE(capture.open());
    std::FILE* stream = fdopen(dup(capture.handle()), "w");
    ASSERT_TRUE(stream);
    Print(stream, "%s:%d: %s\n", "lib/jxl/dec_frame.cc", 1, "to a file of the program's own");
    Print(stream, "%d pictures\n", 3);
    std::fclose(stream);
    capture.seek(0);
    EXPECT_EQ(capture.readAll(), QByteArray("lib/jxl/dec_frame.cc:1: to a file of the program's own\n3 pictures\n"));
    const QByteArray printed = StandardErrorOf([] {
        Print(stderr, "%s:%d: %s\n", "src/png/pngread.c", 2, "another library's");
        Print(stderr, "%s:%d: %s\n", "lib/jxl/dec_frame.cc", 3, "JXL_FAILURE: caught");
    });
    EXPECT_EQ(printed, QByteArray("src/png/pngread.c:2: another library's\n"));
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
        // and cancelled reads never do. libjxl's traces of what it found
        // wrong stay off standard error.
        bool failed = false;
        const QByteArray printed =
            StandardErrorOf([&] { failed = ReadFails(QStringLiteral("bad.jxl"), c.content, c.cancel); });
        EXPECT_FALSE(printed.contains("lib/jxl")) << printed.toStdString();
        if (!failed) {
            EXPECT_STREQ(c.name, "damaged");
        }
    }
}

// The pixels libjxl gives for `bytes` in `format`, decoded into one buffer
// of the whole picture (libjxl's own conversion); empty when it fails.
template <typename Sample>
std::vector<Sample> LibjxlPixels(const QByteArray& bytes, JxlDataType type, std::uint32_t channels, QSize* size)
{
    std::vector<Sample> pixels;
    JxlDecoder* decoder = JxlDecoderCreate(nullptr);
    const JxlPixelFormat format{channels, type, JXL_NATIVE_ENDIAN, 0};
    JxlDecoderSubscribeEvents(decoder, JXL_DEC_BASIC_INFO | JXL_DEC_FULL_IMAGE);
    JxlDecoderSetInput(decoder, reinterpret_cast<const uint8_t*>(bytes.constData()), std::size_t(bytes.size()));
    JxlDecoderCloseInput(decoder);
    for (;;) {
        const JxlDecoderStatus status = JxlDecoderProcessInput(decoder);
        if (status == JXL_DEC_BASIC_INFO) {
            JxlBasicInfo info;
            JxlDecoderGetBasicInfo(decoder, &info);
            *size = QSize(int(info.xsize), int(info.ysize));
        } else if (status == JXL_DEC_NEED_IMAGE_OUT_BUFFER) {
            pixels.resize(std::size_t(size->width()) * std::size_t(size->height()) * channels);
            JxlDecoderSetImageOutBuffer(decoder, &format, pixels.data(), pixels.size() * sizeof(Sample));
        } else {
            if (status != JXL_DEC_FULL_IMAGE)
                pixels.clear();
            break;
        }
    }
    JxlDecoderDestroy(decoder);
    return pixels;
}

// A lossless picture of 32-bit float samples in linear sRGB, three a pixel.
QByteArray FloatJxl(const std::vector<float>& samples, int width)
{
    const int height = int(samples.size() / 3) / width;
    JxlEncoder* encoder = JxlEncoderCreate(nullptr);
    JxlBasicInfo info;
    JxlEncoderInitBasicInfo(&info);
    info.xsize = uint32_t(width);
    info.ysize = uint32_t(height);
    info.bits_per_sample = 32;
    info.exponent_bits_per_sample = 8;
    info.uses_original_profile = JXL_TRUE;
    JxlColorEncoding linear;
    JxlColorEncodingSetToLinearSRGB(&linear, JXL_FALSE);
    JxlEncoderFrameSettings* settings = nullptr;
    const JxlPixelFormat format{3, JXL_TYPE_FLOAT, JXL_NATIVE_ENDIAN, 0};
    const bool ready = JxlEncoderSetBasicInfo(encoder, &info) == JXL_ENC_SUCCESS &&
                       JxlEncoderSetColorEncoding(encoder, &linear) == JXL_ENC_SUCCESS &&
                       (settings = JxlEncoderFrameSettingsCreate(encoder, nullptr)) != nullptr &&
                       JxlEncoderSetFrameLossless(settings, JXL_TRUE) == JXL_ENC_SUCCESS &&
                       JxlEncoderAddImageFrame(settings, &format, samples.data(), samples.size() * sizeof(float)) ==
                           JXL_ENC_SUCCESS;
    return EncodedBytes(encoder, ready);
}

// The reader takes libjxl's floats (libjxl 0.7 renders group by group only
// into floats) and makes the samples itself: they must be the ones libjxl
// makes, at every tie of both depths, the ends, and out of range.
TEST(JxlSamples, FloatsBecomeTheSamplesLibjxlMakes)
{
    std::vector<float> samples = {-1.0f, -0.0f, 0.0f, 1.0f, 1.5f, 1e30f, -1e30f, 0.5f, 1.0f / 3.0f};
    // The floats around each halfway point of both depths, some of which
    // scale to exactly the half.
    const auto around = [&](float at) {
        float v = at;
        for (int i = 0; i < 3; ++i)
            v = std::nextafter(v, 0.0f);
        for (int i = 0; i < 7; ++i, v = std::nextafter(v, 2.0f))
            samples.push_back(v);
    };
    for (int k = 0; k < 255; ++k)
        around((float(k) + 0.5f) / 255.0f);
    for (int k = 0; k < 65535; k += 37)
        around((float(k) + 0.5f) / 65535.0f);
    const int width = 64;
    samples.resize((samples.size() / (3 * width) + 1) * 3 * width, 0.25f);
    const QByteArray bytes = FloatJxl(samples, width);
    ASSERT_FALSE(bytes.isEmpty());
    QSize size;
    const std::vector<float> floats = LibjxlPixels<float>(bytes, JXL_TYPE_FLOAT, 3, &size);
    ASSERT_EQ(floats.size(), samples.size());
    const std::vector<std::uint8_t> bytes8 = LibjxlPixels<std::uint8_t>(bytes, JXL_TYPE_UINT8, 3, &size);
    const std::vector<std::uint16_t> bytes16 = LibjxlPixels<std::uint16_t>(bytes, JXL_TYPE_UINT16, 3, &size);
    ASSERT_EQ(bytes8.size(), floats.size());
    ASSERT_EQ(bytes16.size(), floats.size());
    std::vector<std::uint8_t> ours8(floats.size());
    std::vector<std::uint16_t> ours16(floats.size());
    JxlFloatsToSamples(floats.data(), floats.size(), ours8.data());
    JxlFloatsToSamples(floats.data(), floats.size(), ours16.data());
    int ties = 0;
    for (std::size_t i = 0; i < floats.size(); ++i) {
        ASSERT_EQ(ours8[i], bytes8[i]) << "sample " << floats[i];
        ASSERT_EQ(ours16[i], bytes16[i]) << "sample " << floats[i];
        const float scaled = floats[i] * 255.0f;
        ties += scaled == std::floor(scaled) + 0.5f && int(scaled) % 2 == 0;
    }
    EXPECT_GT(ties, 0) << "no tie that rounds down to even was tried";
}

// The rows the reader takes from libjxl group by group are the pixels
// libjxl gives for the whole picture, to the bit: 8-bit lossy and lossless
// pictures of several groups in each direction, and a 16-bit one through
// the same colour conversion.
TEST_F(JxlFiles, RowsRenderedGroupByGroupAreLibjxlsOwnPixels)
{
    SKIP_WITHOUT_TOOL("cjxl");
    const QImage smooth = SmoothPicture(700, 530);
    const struct {
        const char* name;
        QImage source;
        QStringList options;
    } cases[] = {
        {"lossy", smooth, {"-q", "85", "-e", "3"}},
        {"lossless", smooth, {"-d", "0"}},
        {"lossless 16-bit", smooth.convertToFormat(QImage::Format_RGBX64), {"-d", "0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = Path(QStringLiteral("a.jxl"));
        ASSERT_TRUE(Encode(Save(QStringLiteral("source.png"), c.source, "PNG"), path, c.options));
        const QByteArray bytes = Contents(path);
        const bool wide = c.source.depth() > 32;
        QSize size;
        QImage expected(smooth.size(), QImage::Format_RGB888);
        if (wide) {
            const std::vector<std::uint16_t> pixels = LibjxlPixels<std::uint16_t>(bytes, JXL_TYPE_UINT16, 3, &size);
            ASSERT_EQ(pixels.size(), std::size_t(smooth.width()) * std::size_t(smooth.height()) * 3);
            const PictureColourConverter srgb{PictureColour{}};
            for (int y = 0; y < smooth.height(); ++y)
                srgb.ConvertWideRow(pixels.data() + std::size_t(y) * std::size_t(smooth.width()) * 3,
                                    expected.scanLine(y), smooth.width(), 0, y);
        } else {
            const std::vector<std::uint8_t> pixels = LibjxlPixels<std::uint8_t>(bytes, JXL_TYPE_UINT8, 3, &size);
            ASSERT_EQ(pixels.size(), std::size_t(smooth.width()) * std::size_t(smooth.height()) * 3);
            for (int y = 0; y < smooth.height(); ++y)
                std::memcpy(expected.scanLine(y), pixels.data() + std::size_t(y) * std::size_t(smooth.width()) * 3,
                            std::size_t(smooth.width()) * 3);
        }
        const QImage picture = Read(path).convertToFormat(QImage::Format_RGB888);
        ASSERT_EQ(picture.size(), expected.size());
        int differing = 0;
        for (int y = 0; y < picture.height(); ++y)
            differing += std::memcmp(picture.constScanLine(y), expected.constScanLine(y),
                                     std::size_t(picture.width()) * 3) != 0;
        EXPECT_EQ(differing, 0) << "rows differ";
    }
}

}  // namespace

}  // namespace imagesaver::picture
