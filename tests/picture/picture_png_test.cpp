// Reading PNG files written here by libpng: bit depths, colour types,
// interlacing, reduced reads, cut-short and cancelled files.
#include "picture/picture_reading.h"
#include "picture_test_files.h"

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <vector>

#include <png.h>
#include <zlib.h>

namespace imagesaver::picture {

namespace {


using Sample = std::function<unsigned(int x, int y, int channel)>;

// A PNG of `w` x `h`; `sample` gives each stored sample. Rows equal to the
// one above are not asked for again (the large picture is bands of rows).
QByteArray PngBytes(int w, int h, int depth, int colourType, bool interlaced, const Sample& sample,
                    std::vector<png_color> palette = {}, std::vector<png_byte> paletteAlpha = {},
                    const std::function<bool(int y)>& sameAsAbove = nullptr)
{
    // The write callback below appends every chunk libpng emits to this array, so it holds the
    // whole file once png_write_end has run.
    QByteArray bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // A lambda without captures converts to the plain function pointer libpng wants. The io
    // pointer carries &bytes into it, and no flush callback is needed for an in-memory target.
    png_set_write_fn(
        png, &bytes,
        [](png_structp p, png_bytep data, png_size_t n) {
            static_cast<QByteArray*>(png_get_io_ptr(p))->append(reinterpret_cast<const char*>(data), qsizetype(n));
        },
        nullptr);
    png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), depth, colourType,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // PLTE and tRNS are written only when given, so non-palette cases stay free of both. Each tRNS
    // entry is the alpha of the palette entry at the same index.
    if (!palette.empty())
        png_set_PLTE(png, info, palette.data(), int(palette.size()));
    if (!paletteAlpha.empty())
        png_set_tRNS(png, info, paletteAlpha.data(), int(paletteAlpha.size()), nullptr);
    // Fast to write and to read back: the large picture is mostly runs.
    png_set_compression_level(png, 1);
    png_set_compression_strategy(png, Z_RLE);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_write_info(png, info);
    // With packing on, each sub-byte sample takes a whole byte in the row buffer and libpng packs
    // them into the stated depth. That is why the row below is sized at one byte per sample for
    // depth 2.
    if (depth < 8)
        png_set_packing(png);
    // The channel count follows the colour type: 3 for RGB, 4 for RGBA, 2 for gray-alpha, and 1
    // for gray or palette.
    const int channels = png_get_channels(png, info);
    const int bytesPerSample = depth == 16 ? 2 : 1;
    // The size is computed in size_t. For the large case it is 8000 x 3 x 2 = 48000 bytes.
    std::vector<png_byte> row(std::size_t(w) * std::size_t(channels) * std::size_t(bytesPerSample));
    // This returns 7 for Adam7 and 1 otherwise. Each pass hands libpng every full row, and libpng
    // picks out that pass's pixels itself.
    const int passes = png_set_interlace_handling(png);
    for (int pass = 0; pass < passes; ++pass)
        for (int y = 0; y < h; ++y) {
            std::size_t at = 0;
            // y > 0 guarantees the buffer already holds the previous row, which is then written
            // again untouched. For the 8000-row picture only rows 0 and 4000 are built.
            if (y > 0 && sameAsAbove && sameAsAbove(y)) {
                png_write_row(png, row.data());
                continue;
            }
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < channels; ++c) {
                    const unsigned v = sample(x, y, c);
                    // 16-bit samples are stored big-endian, high byte first: 0x8080 becomes 0x80,
                    // 0x80.
                    if (depth == 16)
                        row[at++] = png_byte(v >> 8);
                    row[at++] = png_byte(v & 0xff);
                }
            png_write_row(png, row.data());
        }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

class PngFiles : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Every call writes the same file name with Truncate, so each case replaces the last. The
    // QFile closes when it goes out of scope, before the path is read.
    QString Write(const QByteArray& bytes)
    {
        const QString path = dir.filePath(QStringLiteral("picture.png"));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        return path;
    }
};

}  // namespace

// Each layout of one picture reads as the same 24-bit pixels: left half
// red, right half translucent blue (where the layout has alpha) over the
// fill colour.
TEST_F(PngFiles, EveryLayoutReadsAsTheSamePicture)
{
    // The picture is 16 wide, so columns 0 to 7 form the left half.
    auto left = [](int x) { return x < 8; };
    const struct {
        const char* name;
        int depth, colourType;
        Sample sample;
        // Translucent blue at alpha 128 over kFill gives 0*128/255 + 10*127/255 ≈ 5, 200*127/255 ≈
        // 100 and 255*128/255 + 30*127/255 ≈ 143. The 16-bit cases keep each high byte, so 0x0101
        // reads as 1.
        QColor right;  // the right half as read
    } cases[] = {
        {"rgb8", 8, PNG_COLOR_TYPE_RGB, [&](int x, int, int c) { return left(x) ? (c == 0 ? 255u : 0u) : (c == 2 ? 255u : 0u); }, QColor(0, 0, 255)},
        {"rgb16", 16, PNG_COLOR_TYPE_RGB, [&](int x, int, int c) { return left(x) ? (c == 0 ? 0xffffu : 0u) : (c == 2 ? 0x8080u : 0x0101u); }, QColor(1, 1, 128)},
        {"rgba8", 8, PNG_COLOR_TYPE_RGBA, [&](int x, int, int c) { return c == 3 ? (left(x) ? 255u : 128u) : left(x) ? (c == 0 ? 255u : 0u) : (c == 2 ? 255u : 0u); }, QColor(5, 100, 143)},
        {"rgba16", 16, PNG_COLOR_TYPE_RGBA, [&](int x, int, int c) { return c == 3 ? (left(x) ? 0xffffu : 0x8080u) : left(x) ? (c == 0 ? 0xffffu : 0u) : (c == 2 ? 0xffffu : 0u); }, QColor(5, 100, 143)},
        {"gray16", 16, PNG_COLOR_TYPE_GRAY, [&](int x, int, int) { return left(x) ? 0x4c4cu : 0x2020u; }, QColor(32, 32, 32)},
        {"gray-alpha8", 8, PNG_COLOR_TYPE_GRAY_ALPHA, [&](int x, int, int c) { return c == 1 ? (left(x) ? 255u : 0u) : 76u; }, kFill},
        {"gray2", 2, PNG_COLOR_TYPE_GRAY, [&](int x, int, int) { return left(x) ? 1u : 3u; }, QColor(255, 255, 255)},
    };
    for (const auto& c : cases)
        for (bool interlaced : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.name << (interlaced ? " interlaced" : ""));
            QImage picture;
            picture = ReadPicture(Write(PngBytes(16, 9, c.depth, c.colourType, interlaced, c.sample)), kFill);
            ASSERT_EQ(picture.size(), QSize(16, 9));
            ASSERT_EQ(picture.format(), QImage::Format_RGB888);
            EXPECT_EQ(picture.pixelColor(15, 8), c.right) << picture.pixelColor(15, 8).name().toStdString();
            const QColor leftColour = picture.pixelColor(0, 0);
            // Three left colours are accepted: red for the RGB cases, 76 for gray 0x4c4c and
            // opaque gray-alpha, and 85 for 2-bit value 1, which is 255/3.
            EXPECT_TRUE(leftColour == QColor(255, 0, 0) || leftColour == QColor(76, 76, 76) || leftColour == QColor(85, 85, 85))
                << leftColour.name().toStdString();
        }
}

TEST_F(PngFiles, PaletteWithTransparency)
{
    // Even columns use index 0, opaque red; odd columns use index 1, blue with tRNS alpha 0, so
    // they read as kFill.
    const QByteArray bytes = PngBytes(4, 2, 8, PNG_COLOR_TYPE_PALETTE, false, [](int x, int, int) { return unsigned(x & 1); },
                                      {{255, 0, 0}, {0, 0, 255}}, {255, 0});
    QImage picture;
    picture = ReadPicture(Write(bytes), kFill);
    EXPECT_EQ(picture.pixelColor(0, 0), QColor(255, 0, 0));
    EXPECT_EQ(picture.pixelColor(1, 0), kFill);
}

// A 61-megapixel camera's 16-bit export (64 MP here) reads; fitted to a
// screen it is shrunk while decoded, and reports its full size.
TEST_F(PngFiles, LargeSixteenBitPictureReadsFittedToTheScreen)
{
    const QString path = Write(PngBytes(8000, 8000, 16, PNG_COLOR_TYPE_RGB, false,
                                        [](int, int y, int c) { return y < 4000 ? (c == 0 ? 0xffffu : 0u) : (c == 1 ? 0x8080u : 0u); },
                                        {}, {}, [](int y) { return y != 4000; }));
    QImage picture;
    QSize full;
    picture = ReadPicture(path, kFill, QSize(1920, 1080), &full);
    EXPECT_EQ(full, QSize(8000, 8000));
    // The square 8000 x 8000 fits into 1920 x 1080 at 1080 x 1080, while full still reports the
    // stored size.
    ASSERT_EQ(picture.size(), QSize(1080, 1080));
    EXPECT_EQ(picture.pixelColor(500, 100), QColor(255, 0, 0));
    EXPECT_EQ(picture.pixelColor(500, 1000), QColor(0, 128, 0));
}

TEST_F(PngFiles, CutShortAndCancelledFilesFail)
{
    // The mixed pattern keeps the compressed stream from being trivial runs, so each truncation
    // below cuts into real data.
    const QByteArray bytes = PngBytes(300, 200, 8, PNG_COLOR_TYPE_RGB, false, [](int x, int y, int c) { return unsigned((x * 7 + y * 3 + c * 50) & 255); });
    for (const double keep : {0.99, 0.5, 0.1})
        EXPECT_TRUE(ReadFailure(Write(bytes.left(qsizetype(bytes.size() * keep))), kFill)) << keep;
    // The flag is set before the read starts. A cancelled read must report the Cancelled kind, not
    // a decoding error.
    const std::atomic<bool> cancelled{true};
    const std::optional<TPictureFailure> failure = ReadFailure(Write(bytes), kFill, QSize(100, 100), &cancelled);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->Reason, QStringLiteral("cancelled"));
    EXPECT_EQ(failure->Kind, TPictureFailureKind::Cancelled);
}

}  // namespace imagesaver::picture
