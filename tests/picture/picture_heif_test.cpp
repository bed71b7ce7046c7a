// HEIF pictures (HEIC and AVIF) through libheif: the reference decoders'
// pixels, the container's rotation, smooth 10-bit gradients, HDR brightness,
// reading by content, and damaged, huge or cancelled files failing cleanly.
#include "picture/picture_fitting.h"
#include "picture/picture_flatten.h"
#include "picture/picture_heif_hevc.h"
#include "picture/picture_heif_layout.h"
#include "picture/picture_reading.h"
#include "../support/image_difference.h"
#include "heif_grid_writer.h"
#include "picture_encoders.h"
#include "picture_test_files.h"

#include <QDir>
#include <QTransform>

#include <gtest/gtest.h>

#include <libheif/heif.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <optional>

namespace imagesaver::picture {

namespace {

class HeifFiles : public PictureTestFiles {
protected:
    // A file a test encodes from its source picture: its name in the test's
    // folder, the encoder and the encoder's options.
    struct Encoding {
        const char* name;
        const char* encoder;
        QStringList options;
    };

    // The encoded file's path, empty when the encoder failed. heif-enc names
    // its output with -o, avifenc takes it as the last word.
    QString Encode(const Encoding& encoding, const QString& source) const
    {
        const QString path = Path(QString::fromLatin1(encoding.name));
        const bool heif = qstrcmp(encoding.encoder, "heif-enc") == 0;
        const QStringList files = heif ? QStringList{source, QStringLiteral("-o"), path} : QStringList{source, path};
        return RunTool(QString::fromLatin1(encoding.encoder), encoding.options + files) ? path : QString();
    }

    // A 16-bit PNG whose every pixel is `level` (0..65535) in all channels,
    // or a horizontal ramp from `level` to `levelRight`.
    QString SaveLevels(const QString& name, QSize size, int level, int levelRight = -1)
    {
        QImage image(size, QImage::Format_RGBX64);
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x) {
                const int v = levelRight < 0 ? level : level + (levelRight - level) * x / (size.width() - 1);
                image.setPixelColor(x, y, QColor::fromRgba64(quint16(v), quint16(v), quint16(v)));
            }
        return Save(name, image, "PNG");
    }

    // `picture` cut into tiles of `tile` (the last row and column padded),
    // each encoded by heif-enc (16-bit input for 10-bit tiles), laid out as
    // a grid of the picture's size.
    HeifGrid GridOf(const QImage& picture, QSize tile, int bits)
    {
        HeifGrid grid;
        grid.Columns = (picture.width() + tile.width() - 1) / tile.width();
        grid.Rows = (picture.height() + tile.height() - 1) / tile.height();
        grid.Size = grid.StatedSize = picture.size();
        grid.TileSize = tile;
        for (int row = 0; row < grid.Rows; ++row)
            for (int column = 0; column < grid.Columns; ++column) {
                QImage piece = picture.copy(QRect(QPoint(column * tile.width(), row * tile.height()), tile));
                if (bits > 8)
                    piece = piece.convertToFormat(QImage::Format_RGBX64);
                const QString source = Save(QStringLiteral("tile.png"), piece, "PNG");
                const QString coded = Path(QStringLiteral("tile.heic"));
                QStringList options{QStringLiteral("-q"), QStringLiteral("95"), source, QStringLiteral("-o"), coded};
                if (bits > 8)
                    options << QStringLiteral("-b") << QString::number(bits);
                EXPECT_TRUE(RunTool(QStringLiteral("heif-enc"), options));
                const std::optional<HeifCodedTile> codedTile = CodedTileOf(coded);
                EXPECT_TRUE(codedTile.has_value());
                if (!codedTile)
                    return grid;
                grid.Tiles.push_back(int(grid.Coded.size()));
                grid.Coded.push_back(*codedTile);
            }
        return grid;
    }

    // Why reading `content` fails; none when it reads.
    std::optional<TPictureFailure> FailureOf(const QByteArray& content)
    {
        return ReadFailure(Write(QStringLiteral("grid.heic"), content), kFill, QSize(64, 64));
    }
};

// Phones write their photos as grids of tiles. A grid is read one row of
// tiles at a time into the fitted picture, cropped to the grid's size and
// turned by its rotation, with the pixels libheif's own decoder gives.
TEST_F(HeifFiles, GridsAreReadTileByTileAsTheReferenceDecoderReadsThem)
{
    SKIP_WITHOUT_TOOL("heif-enc");
    SKIP_WITHOUT_TOOL("heif-convert");
    const QImage original = SmoothPicture(150, 100);
    const struct {
        const char* name;
        int bits;
        int rotation;
    } cases[] = {{"8-bit", 8, -1}, {"10-bit", 10, -1}, {"turned", 8, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HeifGrid grid = GridOf(original, QSize(64, 64), c.bits);
        grid.Rotation = c.rotation;
        const QString path = Write(QStringLiteral("grid.heic"), HeifGridFile(grid));
        const QString reference = Path(QStringLiteral("reference.png"));
        ASSERT_TRUE(RunTool(QStringLiteral("heif-convert"), {path, reference}));
        const QImage expected = QImage(reference).convertToFormat(QImage::Format_RGB888);
        const QSize upright = c.rotation == 1 ? QSize(100, 150) : QSize(150, 100);
        ASSERT_EQ(expected.size(), upright);
        QSize full;
        EXPECT_LT(CompareImages(Read(path, QSize(), &full), expected).Mean, 0.6);
        EXPECT_EQ(full, upright);
        const QImage fitted = Read(path, QSize(50, 50), &full);
        const QSize fittedSize = upright.scaled(50, 50, Qt::KeepAspectRatio);
        EXPECT_EQ(fitted.size(), fittedSize);
        EXPECT_LT(CompareImages(fitted, ScalePictureSmooth(expected, fittedSize)).Mean, 1.5);
    }
}

// A picture larger than what is decoded whole is shown when it is tiled:
// each row of tiles goes into the fitted picture and is let go.
TEST_F(HeifFiles, TiledPicturesBeyondTheWholeDecodeLimitAreRead)
{
    SKIP_WITHOUT_TOOL("heif-enc");
    // Two coded tiles in a checkerboard of 11 x 9 tiles of 1024 pixels.
    QImage dark(1024, 1024, QImage::Format_RGB888), light(1024, 1024, QImage::Format_RGB888);
    dark.fill(QColor(30, 60, 90));
    light.fill(QColor(220, 200, 180));
    HeifGrid grid;
    for (const QImage& piece : {dark, light}) {
        HeifGrid one = GridOf(piece, piece.size(), 8);
        ASSERT_EQ(one.Coded.size(), 1u);
        grid.Coded.push_back(one.Coded.front());
    }
    grid.Columns = 11;
    grid.Rows = 9;
    grid.TileSize = QSize(1024, 1024);
    grid.Size = grid.StatedSize = QSize(11 * 1024, 9 * 1024);
    ASSERT_GT(qint64(grid.Size.width()) * grid.Size.height(), kPicturePixelLimit);
    for (int row = 0; row < grid.Rows; ++row)
        for (int column = 0; column < grid.Columns; ++column)
            grid.Tiles.push_back((row + column) % 2);
    const QString path = Write(QStringLiteral("large.heic"), HeifGridFile(grid));
    QSize full;
    const QImage picture = Read(path, QSize(352, 352), &full);
    EXPECT_EQ(full, grid.Size);
    ASSERT_EQ(picture.size(), QSize(352, 288));
    for (const QPoint tile : {QPoint(0, 0), QPoint(1, 0), QPoint(10, 8), QPoint(5, 4), QPoint(6, 4)}) {
        SCOPED_TRACE(tile.x() * 100 + tile.y());
        const QColor expected = (tile.x() + tile.y()) % 2 ? QColor(220, 200, 180) : QColor(30, 60, 90);
        const QColor centre = picture.pixelColor(tile.x() * 32 + 16, tile.y() * 32 + 16);
        EXPECT_NEAR(centre.red(), expected.red(), 3);
        EXPECT_NEAR(centre.green(), expected.green(), 3);
        EXPECT_NEAR(centre.blue(), expected.blue(), 3);
    }
}

// Every size a grid states is checked before anything is decoded: a grid
// whose own size is far larger than its 'ispe' says (libheif 1.15 decodes at
// the grid's size: gigabytes for a file of a few hundred bytes), one whose
// tiles cannot fill it, one with too few tiles, one beyond every limit, one
// with a side longer than any picture's. Each fails with its kind: a
// picture too large, or a damaged file.
TEST_F(HeifFiles, GridsStatingSizesBeyondTheLimitsFailBeforeDecoding)
{
    SKIP_WITHOUT_TOOL("heif-enc");
    HeifGrid small = GridOf(SmoothPicture(48, 32), QSize(48, 32), 8);
    ASSERT_EQ(small.Coded.size(), 1u);
    small.TileSize = small.Coded.front().Size;
    const auto variant = [&](QSize size, QSize stated, int rows, int columns) {
        HeifGrid grid = small;
        grid.Size = size;
        grid.StatedSize = stated;
        grid.Rows = rows;
        grid.Columns = columns;
        return HeifGridFile(grid);
    };
    using Kind = TPictureFailureKind;
    const struct {
        const char* name;
        QByteArray content;
        const char* reason;
        Kind kind;
    } cases[] = {
        {"grid larger than its ispe", variant(QSize(8192, 12320), QSize(48, 32), 1, 1), "stated as 48 x 32", Kind::Damaged},
        {"one tile for a grid it cannot fill", variant(QSize(8192, 12320), QSize(8192, 12320), 1, 1), "exceed the limit",
         Kind::TooLarge},
        {"four tiles named, one given", variant(QSize(96, 64), QSize(96, 64), 2, 2), "with 1 tiles", Kind::Damaged},
        {"beyond every limit", variant(QSize(32767, 32767), QSize(32767, 32767), 1, 1), "exceed the limit", Kind::TooLarge},
        {"a side beyond any picture's", variant(QSize(70000, 16), QSize(70000, 16), 1, 1), "exceeds the side limit",
         Kind::TooLarge},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_LT(c.content.size(), 1024);
        const std::optional<TPictureFailure> failure = FailureOf(c.content);
        ASSERT_TRUE(failure);
        EXPECT_TRUE(failure->Reason.contains(QLatin1String(c.reason))) << failure->Reason.toStdString();
        EXPECT_EQ(failure->Kind, c.kind) << FailureKindName(failure->Kind);
    }
    EXPECT_FALSE(FailureOf(variant(QSize(48, 32), QSize(48, 32), 1, 1)));
}

// The reader turns an HEVC picture's YCbCr samples into RGB itself, from
// libde265's planes: every sample must be the one libheif's own conversion
// gives (libheif 1.15 decodes to RGB planes at the picture's own depth), for
// the matrices, ranges, chroma layouts and depths encoders write, at a size
// whose chroma does not divide evenly.
TEST_F(HeifFiles, SamplesConvertAsLibheifConvertsThem)
{
    SKIP_WITHOUT_TOOL("heif-enc");
    const QImage smooth = SmoothPicture(101, 77);
    // A grey picture of even sides, coded as one image: libheif hands its
    // samples over as they are (a grid of them it makes RGB).
    const QImage grey = SmoothPicture(100, 76).convertToFormat(QImage::Format_Grayscale8);
    const QImage even = SmoothPicture(100, 76);
    const QImage deep = even.convertToFormat(QImage::Format_RGBX64);
    using Nclx = HeifLayout::Nclx;
    // heif-enc 1.15 writes no 'colr' box and BT.601 at full range into the
    // stream whatever it is told: the other matrices and ranges come in a
    // 'colr' box of the tile, laid out as a grid of one tile.
    const struct {
        const char* name;
        QImage source;
        QStringList options;
        std::optional<Nclx> colour;
    } cases[] = {
        {"the stream's BT.601, full range, 4:2:0, odd sides", smooth, {"-q", "60"}, {}},
        {"4:2:2", even, {"-q", "60", "-p", "chroma=422"}, {}},
        {"4:4:4", even, {"-q", "60", "-p", "chroma=444"}, {}},
        {"10-bit", deep, {"-q", "60", "-b", "10"}, {}},
        {"12-bit", deep, {"-q", "60", "-b", "12"}, {}},
        {"grey", grey, {"-q", "60"}, {}},
        {"BT.601, limited range", even, {"-q", "60"}, Nclx{1, 13, 6, false}},
        {"BT.709", even, {"-q", "60"}, Nclx{1, 13, 1, true}},
        {"BT.709, limited range, 10-bit", deep, {"-q", "60", "-b", "10"}, Nclx{1, 13, 1, false}},
        {"BT.2020 non-constant luminance", deep, {"-q", "60", "-b", "12"}, Nclx{9, 16, 9, false}},
        {"from Display P3's primaries", even, {"-q", "60"}, Nclx{12, 13, 12, true}},
        {"unspecified", even, {"-q", "60"}, Nclx{2, 2, 2, true}},
        {"RGB as it is", even, {"-q", "60", "-p", "chroma=444"}, Nclx{1, 13, 0, true}},
        {"RGB as it is, limited range", even, {"-q", "60", "-p", "chroma=444"}, Nclx{1, 13, 0, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QString path = Encode({"a.heic", "heif-enc", c.options}, Save(QStringLiteral("source.png"), c.source, "PNG"));
        ASSERT_FALSE(path.isEmpty());
        if (c.colour) {
            const std::optional<HeifCodedTile> tile = CodedTileOf(path);
            ASSERT_TRUE(tile.has_value());
            HeifGrid grid;
            grid.Size = grid.StatedSize = grid.TileSize = tile->Size;
            grid.Coded = {*tile};
            grid.Tiles = {0};
            grid.TileColour = c.colour;
            path = Write(QStringLiteral("nclx.heic"), HeifGridFile(grid));
        }

        // libheif's own decode and conversion.
        std::unique_ptr<heif_context, void (*)(heif_context*)> context(heif_context_alloc(), heif_context_free);
        ASSERT_EQ(heif_context_read_from_file(context.get(), path.toLocal8Bit().constData(), nullptr).code,
                  heif_error_Ok);
        heif_image_handle* handle = nullptr;
        ASSERT_EQ(heif_context_get_primary_image_handle(context.get(), &handle).code, heif_error_Ok);
        heif_image* decoded = nullptr;
        const heif_error error =
            heif_decode_image(handle, &decoded, heif_colorspace_undefined, heif_chroma_undefined, nullptr);
        heif_image_handle_release(handle);
        ASSERT_EQ(error.code, heif_error_Ok);
        std::unique_ptr<heif_image, void (*)(const heif_image*)> reference(decoded, heif_image_release);
        const bool mono = heif_image_get_colorspace(decoded) == heif_colorspace_monochrome;
        const heif_channel channels[3] = {mono ? heif_channel_Y : heif_channel_R, mono ? heif_channel_Y : heif_channel_G,
                                          mono ? heif_channel_Y : heif_channel_B};

        // The reader's.
        // heif-enc codes a picture of odd sides as a grid of one larger tile.
        const HeifLayout layout = ReadHeifLayout(path);
        std::uint32_t coded = layout.Primary;
        if (const std::vector<std::uint32_t> tiles = layout.ReferencesFrom(coded, "dimg"); tiles.size() == 1)
            coded = tiles.front();
        const HeifLayout::Item* item = layout.Find(coded);
        ASSERT_NE(item, nullptr);
        const std::optional<QByteArray> data = ReadHeifItemData(path, layout, coded, 1 << 24);
        ASSERT_TRUE(data.has_value());
        HevcImage image;
        ASSERT_FALSE(image.Decode(item->HevcHeaders, *data, item->NalLengthSize, nullptr));
        const std::optional<YCbCrPlanes> planes = PlanesOf(image.Picture());
        ASSERT_TRUE(planes.has_value());
        const QSize size(heif_image_get_width(decoded, channels[0]), heif_image_get_height(decoded, channels[0]));
        ASSERT_TRUE(size.width() <= planes->Size.width() && size.height() <= planes->Size.height());
        EXPECT_EQ(planes->Grey, mono);
        const int bits = heif_image_get_bits_per_pixel_range(decoded, channels[0]);
        ASSERT_EQ(planes->Bits, bits);
        const HevcColourRule rule = HevcColourRuleOf(item->Colour, image.Picture());
        ASSERT_TRUE(YCbCrToRgb::Covers(rule));
        if (c.colour)
            EXPECT_EQ(rule.Matrix, c.colour->Matrix);
        const YCbCrToRgb toRgb(rule);

        const int width = size.width();
        std::vector<std::uint8_t> row(std::size_t(width) * 3);
        std::vector<std::uint16_t> row16(std::size_t(width) * 3);
        int differing = 0;
        for (int y = 0; y < size.height(); ++y) {
            toRgb.Row(*planes, y, 0, width, row.data(), row16.data());
            for (int c = 0; c < 3; ++c) {
                int stride = 0;
                const std::uint8_t* plane = heif_image_get_plane_readonly(decoded, channels[c], &stride);
                for (int x = 0; x < width; ++x) {
                    int expected = 0, got = 0;
                    if (bits > 8) {
                        std::uint16_t value;
                        std::memcpy(&value, plane + std::ptrdiff_t(stride) * y + x * 2, 2);
                        expected = value;
                        got = row16[std::size_t(x) * 3 + std::size_t(c)];
                    } else {
                        expected = plane[std::ptrdiff_t(stride) * y + x];
                        got = row[std::size_t(x) * 3 + std::size_t(c)];
                    }
                    differing += got != expected;
                }
            }
        }
        EXPECT_EQ(differing, 0) << "of " << width * size.height() * 3 << " samples";
    }
}

TEST_F(HeifFiles, MatchTheReferenceDecodersAtFullAndFittedSize)
{
    SKIP_WITHOUT_TOOL("heif-enc");
    SKIP_WITHOUT_TOOL("avifenc");
    const QString source = Save(QStringLiteral("source.png"), SmoothPicture(120, 90), "PNG");
    const struct {
        Encoding file;
        const char* decoder;
        QStringList decoderOptions;
    } cases[] = {
        {{"a.heic", "heif-enc", {"-q", "90"}}, "heif-convert", {}},
        {{"b.heic", "heif-enc", {"-q", "90", "-b", "10"}}, "heif-convert", {}},
        {{"c.avif", "avifenc", {"-s", "8"}}, "avifdec", {"-d", "8"}},
        {{"d.avif", "avifenc", {"-s", "8", "-d", "10"}}, "avifdec", {"-d", "8"}},
        {{"e.avif", "avifenc", {"-s", "8", "-d", "12", "-y", "444"}}, "avifdec", {"-d", "8"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.name);
        const QString path = Encode(c.file, source);
        ASSERT_FALSE(path.isEmpty());
        const QString reference = path + QStringLiteral(".png");
        ASSERT_TRUE(RunTool(QString::fromLatin1(c.decoder), c.decoderOptions + QStringList{path, reference}));
        const QImage expected = QImage(reference).convertToFormat(QImage::Format_RGB888);
        QSize full;
        const QImage picture = Read(path, QSize(), &full);
        EXPECT_EQ(full, QSize(120, 90));
        EXPECT_LT(CompareImages(picture, expected).Mean, 1.0);
        // Fitted while reading: close to the reference shrunk smoothly.
        const QImage fitted = Read(path, QSize(40, 40), &full);
        EXPECT_EQ(full, QSize(120, 90));
        EXPECT_EQ(fitted.size(), QSize(40, 30));
        EXPECT_LT(CompareImages(fitted, ScalePictureSmooth(expected, QSize(40, 30))).Mean, 1.5);
    }
}

TEST_F(HeifFiles, TheContainersRotationIsApplied)
{
    SKIP_WITHOUT_TOOL("avifenc");
    const QImage original = SmoothPicture(64, 40);
    const QString source = Save(QStringLiteral("source.png"), original, "PNG");
    // irot turns anticlockwise by 90 degrees per step.
    for (int steps : {1, 2, 3}) {
        SCOPED_TRACE(steps);
        const QString path = Path(QStringLiteral("r%1.avif").arg(steps));
        ASSERT_TRUE(RunTool(QStringLiteral("avifenc"), {QStringLiteral("-s"), QStringLiteral("8"), QStringLiteral("--irot"),
                                                        QString::number(steps), source, path}));
        QSize full;
        const QImage picture = Read(path, QSize(), &full);
        const QImage expected = original.transformed(QTransform().rotate(-90 * steps));
        EXPECT_EQ(full, expected.size());
        EXPECT_LT(CompareImages(picture, expected).Mean, 2.0);
    }
}

TEST_F(HeifFiles, TranslucentPixelsLieOverTheBackground)
{
    SKIP_WITHOUT_TOOL("heif-enc");
    SKIP_WITHOUT_TOOL("avifenc");
    const QImage original = TranslucentPicture(64, 48);
    const QImage expected = FlattenPicture(original, kFill);
    const QString source = Save(QStringLiteral("source.png"), original, "PNG");
    const QString heic = Path(QStringLiteral("a.heic")), avif = Path(QStringLiteral("b.avif"));
    ASSERT_TRUE(RunTool(QStringLiteral("heif-enc"), {QStringLiteral("-q"), QStringLiteral("95"), source,
                                                     QStringLiteral("-o"), heic}));
    ASSERT_TRUE(RunTool(QStringLiteral("avifenc"), {QStringLiteral("-d"), QStringLiteral("10"), source, avif}));
    EXPECT_LT(CompareImages(Read(heic), expected).Mean, 2.0);
    EXPECT_LT(CompareImages(Read(avif), expected).Mean, 2.0);
}

TEST_F(HeifFiles, TenBitGradientsComeOutWithoutBands)
{
    SKIP_WITHOUT_TOOL("avifenc");
    // Four 8-bit levels over 256 columns: cut to 8 bits the picture would
    // show four bands; dithered, the mean of every 16 columns still rises
    // with the 10-bit steps.
    const QString source = SaveLevels(QStringLiteral("ramp.png"), QSize(256, 16), 100 * 257, 104 * 257);
    const QString path = Path(QStringLiteral("ramp.avif"));
    ASSERT_TRUE(RunTool(QStringLiteral("avifenc"), {QStringLiteral("-d"), QStringLiteral("10"), QStringLiteral("-y"),
                                                    QStringLiteral("444"), QStringLiteral("--min"), QStringLiteral("0"),
                                                    QStringLiteral("--max"), QStringLiteral("0"), source, path}));
    const QImage picture = Read(path);
    ExpectRampWithoutBands(picture, 1);
}

TEST_F(HeifFiles, HdrPicturesShowAtASensibleBrightness)
{
    SKIP_WITHOUT_TOOL("avifenc");
    // Grey patches in BT.2100 PQ and HLG: reference white (203 cd/m²) near
    // the screen's white but below it, brighter light brighter still, and
    // dark grey dark, never washed out to a middle grey.
    const struct {
        const char* name;
        int transfer;
        double signal;
        int low, high;
    } cases[] = {
        {"PQ reference white", 16, 0.5806, 225, 250},
        {"PQ 1000 cd/m2", 16, 0.7518, 250, 255},
        {"PQ 1 cd/m2", 16, 0.1499, 5, 40},
        {"HLG reference white", 18, 0.75, 225, 250},
        {"HLG peak", 18, 1.0, 250, 255},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString source = SaveLevels(QStringLiteral("level.png"), QSize(32, 32), int(c.signal * 65535 + 0.5));
        const QString path = Path(QStringLiteral("hdr.avif"));
        ASSERT_TRUE(RunTool(QStringLiteral("avifenc"),
                            {QStringLiteral("-d"), QStringLiteral("10"), QStringLiteral("--cicp"),
                             QStringLiteral("9/%1/9").arg(c.transfer), source, path}));
        const QImage picture = Read(path);
        const uchar* centre = picture.constScanLine(16) + 16 * 3;
        for (int channel = 0; channel < 3; ++channel) {
            EXPECT_GE(centre[channel], c.low);
            EXPECT_LE(centre[channel], c.high);
        }
    }
}

TEST_F(HeifFiles, ReadByContentWhateverTheName)
{
    SKIP_WITHOUT_TOOL("heif-enc");
    const QImage original = SmoothPicture(48, 32);
    const QString source = Save(QStringLiteral("source.png"), original, "PNG");
    const QString renamed = Path(QStringLiteral("IMG_0001.JPG"));
    ASSERT_TRUE(RunTool(QStringLiteral("heif-enc"), {QStringLiteral("-q"), QStringLiteral("90"), source,
                                                     QStringLiteral("-o"), renamed}));
    EXPECT_LT(CompareImages(Read(renamed), original).Mean, 2.0);
    // And a file named HEIC that holds a JPEG or a PNG.
    EXPECT_LT(CompareImages(Read(Save(QStringLiteral("b.heic"), original, "JPEG", 95)), original).Mean, 2.0);
    EXPECT_LT(CompareImages(Read(Save(QStringLiteral("c.avif"), original, "PNG")), original).Mean, 0.01);
}

TEST_F(HeifFiles, DamagedHugeOrCancelledReadsFail)
{
    SKIP_WITHOUT_TOOL("heif-enc");
    // Square, so that no crop follows the size the test changes.
    const QString source = Save(QStringLiteral("source.png"), SmoothPicture(64, 64), "PNG");
    const QString good = Path(QStringLiteral("good.heic"));
    ASSERT_TRUE(RunTool(QStringLiteral("heif-enc"), {source, QStringLiteral("-o"), good}));
    const QByteArray bytes = Contents(good);
    // The picture's size as its "ispe" property states it, made 20000 x 20000.
    QByteArray huge = bytes;
    const qsizetype ispe = huge.indexOf("ispe");
    ASSERT_GT(ispe, 0);
    huge.replace(ispe + 8, 8, QByteArray("\x00\x00\x4e\x20\x00\x00\x4e\x20", 8));
    std::atomic<bool> cancelled{true};
    const BadFile cases[] = {
        {"cut in half", bytes.left(bytes.size() / 2), nullptr},
        {"cut after the header", bytes.left(ispe + 40), nullptr},
        {"not a picture", QByteArray(200, 'x'), nullptr},
        {"empty", QByteArray(), nullptr},
        {"huge", huge, nullptr},
        {"cancelled", bytes, &cancelled},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(ReadFails(QStringLiteral("bad.heic"), c.content, c.cancel));
    }
}

// Damaged files made from real ones: every cut and a spread of flipped bytes
// through the boxes and the coded data of a HEIC and an AVIF (plain, 10-bit,
// with alpha, turned). Each reads or fails, never more; the intact ones read.
TEST_F(HeifFiles, DamagedFilesReadOrFailCleanly)
{
    SKIP_WITHOUT_TOOL("heif-enc");
    SKIP_WITHOUT_TOOL("avifenc");
    const QString source = Save(QStringLiteral("source.png"), SmoothPicture(48, 32), "PNG");
    const Encoding originals[] = {
        {"a.heic", "heif-enc", {"-q", "50"}},
        {"b.heic", "heif-enc", {"-q", "50", "-b", "10"}},
        {"c.avif", "avifenc", {"-s", "10"}},
        {"d.avif", "avifenc", {"-s", "10", "-d", "10", "--irot", "1", "--imir", "0"}},
    };
    quint32 seed = 12345;
    const auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    int read = 0;
    int damaged = 0;
    for (const auto& original : originals) {
        SCOPED_TRACE(original.name);
        const QString path = Encode(original, source);
        ASSERT_FALSE(path.isEmpty());
        const QByteArray bytes = Contents(path);
        QList<QByteArray> variants{bytes};
        for (qsizetype cut = 1; cut < bytes.size(); cut += qMax<qsizetype>(1, bytes.size() / 48))
            variants.append(bytes.left(cut));
        for (int i = 0; i < 48; ++i) {
            QByteArray flipped = bytes;
            for (int n = 0; n < 1 + i % 4; ++n)
                flipped[next() % flipped.size()] = char(next() >> 24);
            variants.append(flipped);
        }
        const QString extension = QString::fromLatin1(original.name).section(QLatin1Char('.'), -1);
        for (qsizetype i = 0; i < variants.size(); ++i) {
            SCOPED_TRACE(i);
            const QString name = QStringLiteral("damaged-%1.%2").arg(i).arg(extension);
            const TReadResult result = ReadPictureFile({Write(name, variants[i]), kFill, QSize(64, 64)});
            if (result) {
                EXPECT_EQ(result->Picture.format(), QImage::Format_RGB888);
                EXPECT_LE(result->Picture.width(), 64);
                EXPECT_LE(result->Picture.height(), 64);
                ++read;
            } else if (i > 0) {
                ++damaged;
            } else {
                ADD_FAILURE() << "the intact file did not read";
            }
        }
    }
    EXPECT_GE(read, 4);
    EXPECT_GT(damaged, 0);
}

}  // namespace

}  // namespace imagesaver::picture
