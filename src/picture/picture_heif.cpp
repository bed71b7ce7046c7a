#include "picture/picture_heif.h"

#include "picture/picture_abandonable.h"
#include "picture/picture_colour.h"
#include "picture/picture_exif.h"
#include "picture/picture_file_decode.h"
#include "picture/picture_heif_hevc.h"
#include "picture/picture_heif_layout.h"
#include "picture/picture_pixel_limit.h"
#include "picture/picture_decode_failure.h"
#include "picture/picture_rgb_rows.h"
#include "picture/picture_row_sink.h"
#include "platform/debug_log.h"

#include <QFile>

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>
#include <mutex>
#include <thread>
#include <vector>

#include <libheif/heif.h>

namespace imagesaver::picture {

namespace {

struct ContextFree {
    void operator()(heif_context* context) const { heif_context_free(context); }
};
struct HandleRelease {
    void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
};
struct ImageRelease {
    void operator()(heif_image* image) const { heif_image_release(image); }
};
struct OptionsFree {
    void operator()(heif_decoding_options* options) const { heif_decoding_options_free(options); }
};
using ImagePointer = std::unique_ptr<heif_image, ImageRelease>;

bool IsImageType(std::uint32_t type)
{
    for (const char* image : {"hvc1", "grid", "iden", "iovl", "av01", "avc1", "vvc1", "jpeg", "unci"})
        if (type == FourCc(image))
            return true;
    return false;
}

// The file as libheif reads it, through a reader of our own.
class HeifFile {
public:
    explicit HeifFile(const QString& path) : file_(path) {}
    bool Open() { return file_.open(QIODevice::ReadOnly); }

    heif_reader* Reader()
    {
        static heif_reader reader = [] {
            heif_reader r{};
            r.reader_api_version = 1;
            r.get_position = [](void* self) -> int64_t { return static_cast<HeifFile*>(self)->position_; };
            r.read = [](void* data, size_t size, void* self) { return static_cast<HeifFile*>(self)->Read(data, size); };
            r.seek = [](int64_t position, void* self) {
                static_cast<HeifFile*>(self)->position_ = position;
                return 0;
            };
            r.wait_for_file_size = [](int64_t target, void* self) {
                return target <= static_cast<HeifFile*>(self)->file_.size() ? heif_reader_grow_status_size_reached
                                                                               : heif_reader_grow_status_size_beyond_eof;
            };
            return r;
        }();
        return &reader;
    }

private:
    int Read(void* data, size_t size)
    {
        // libheif reads from one thread at a time, but an abandoned decode
        // may still read while the next file opens: each file has its own.
        const std::lock_guard lock(mutex_);
        if (!file_.seek(position_))
            return 1;
        const qint64 read = file_.read(static_cast<char*>(data), qint64(size));
        if (read != qint64(size))
            return 1;
        position_ += qint64(size);
        return 0;
    }

    QFile file_;
    qint64 position_ = 0;
    std::mutex mutex_;
};

// The file and libheif's context over it, shared by the read and every
// decode it starts, so an abandoned decode keeps both alive until it ends.
struct HeifSession {
    explicit HeifSession(const QString& path) : file(path) {}
    HeifFile file;
    std::unique_ptr<heif_context, ContextFree> context;
};

// One decode, run on a thread of its own (see AbandonableJob).
struct HeifDecodeJob : AbandonableJob {
    std::shared_ptr<HeifSession> session;
    std::unique_ptr<heif_image_handle, HandleRelease> handle;
    ImagePointer image;
    heif_colorspace colourspace = heif_colorspace_undefined;
    heif_chroma chroma = heif_chroma_undefined;
    heif_error error{};

    void Work() override
    {
        std::unique_ptr<heif_decoding_options, OptionsFree> options(heif_decoding_options_alloc());
        heif_image* decoded = nullptr;
        error = heif_decode_image(handle.get(), &decoded, colourspace, chroma, options.get());
        image.reset(decoded);
    }
};

// Tiles of one row of a grid, decoded side by side on as many threads as
// there are processors (as libheif decodes a grid's tiles), as one job.
struct HeifTileRowJob : AbandonableJob {
    struct Tile {
        QByteArray Headers, Data;
        int LengthSize = 4;
    };
    std::vector<Tile> tiles;
    std::vector<std::unique_ptr<HevcImage>> images;
    std::vector<std::optional<TPictureFailure>> errors;
    std::atomic<bool> stop{false};  // set once the read no longer waits

    void Work() override
    {
        images.resize(tiles.size());
        errors.assign(tiles.size(), std::nullopt);
        std::atomic<std::size_t> next{0};
        const auto decode = [this, &next] {
            for (std::size_t i = next++; i < tiles.size(); i = next++) {
                images[i] = std::make_unique<HevcImage>();
                errors[i] = images[i]->Decode(tiles[i].Headers, std::move(tiles[i].Data), tiles[i].LengthSize, &stop);
            }
        };
        const std::size_t helpers =
            std::min<std::size_t>(tiles.size(), std::max(1u, std::thread::hardware_concurrency())) - 1;
        std::vector<std::thread> threads;
        for (std::size_t i = 0; i < helpers; ++i)
            threads.emplace_back(decode);
        decode();
        for (std::thread& thread : threads)
            thread.join();
    }
};

QString ErrorText(const heif_error& error)
{
    return error.message && *error.message ? QString::fromUtf8(error.message)
                                           : QStringLiteral("HEIF error %1.%2").arg(int(error.code)).arg(int(error.subcode));
}

PictureColour ColourOf(const heif_image_handle* handle)
{
    PictureColour colour;
    const heif_color_profile_type type = heif_image_handle_get_color_profile_type(handle);
    if (type == heif_color_profile_type_prof || type == heif_color_profile_type_rICC) {
        const std::size_t size = heif_image_handle_get_raw_color_profile_size(handle);
        if (size > 0 && size < (64u << 20)) {
            QByteArray icc(qsizetype(size), Qt::Uninitialized);
            if (heif_image_handle_get_raw_color_profile(handle, icc.data()).code == heif_error_Ok)
                colour.Icc = icc;
        }
    }
    // libheif may hand out a profile with an error too: it is freed either way.
    heif_color_profile_nclx* nclx = nullptr;
    const heif_error described = heif_image_handle_get_nclx_color_profile(handle, &nclx);
    if (described.code == heif_error_Ok && nclx) {
        colour.Primaries = int(nclx->color_primaries);
        colour.Transfer = int(nclx->transfer_characteristics);
    }
    if (nclx)
        heif_nclx_color_profile_free(nclx);
    return colour;
}

// A sample of `bits` bits spread over the full 16-bit range.
inline std::uint16_t Widen(unsigned value, int bits)
{
    return std::uint16_t((value << (16 - bits)) | (value >> (2 * bits - 16)));
}

// Samples [0, count) of `rgb` (8 bits) or `rgb16` (`bits` bits), made 8-bit
// into `out8` or, when `out16` is given, spread over the full 16-bit range.
void WidenSamples(const std::uint8_t* rgb, const std::uint16_t* rgb16, int bits, int count, std::uint8_t* out8,
                  std::uint16_t* out16)
{
    if (bits > 8) {
        for (int i = 0; i < count; ++i)
            out16[i] = Widen(rgb16[i], bits);
    } else if (out16) {
        for (int i = 0; i < count; ++i)
            out16[i] = std::uint16_t(rgb[i] * 257);
    } else {
        std::memcpy(out8, rgb, std::size_t(count));
    }
}

// A picture decoded one tile at a time: the primary image is a grid of
// HEVC tiles (or one HEVC image, a grid of one), shown through its clean
// aperture and then turned and mirrored as its properties say, in that order.
struct TilePlan {
    std::vector<std::uint32_t> Tiles;  // row by row
    int Rows = 1, Columns = 1;
    QSize Canvas;  // the grid's size
    QSize Tile;    // every tile's
    std::vector<HeifLayout::Transform> Transforms;
};

// The rectangle a clean aperture leaves of `size`, rounded as libheif
// rounds it; empty when it leaves nothing.
QRect CleanApertureOf(const HeifLayout::CleanAperture& a, QSize size)
{
    // Fractions as libheif 1.15 computes them: numerator and denominator in
    // 64 bits here, so no value overflows.
    const auto floorDiv = [](std::int64_t n, std::int64_t d) { return n / d; };
    const auto roundDiv = [](std::int64_t n, std::int64_t d) { return (n + d / 2) / d; };
    // left = horizontal offset + (width - 1) / 2 - (aperture width - 1) / 2
    const std::int64_t w = size.width(), h = size.height();
    const std::int64_t leftN = a.HorizontalN * 2 * a.WidthD + (w - 1) * a.HorizontalD * a.WidthD -
                               (a.WidthN - a.WidthD) * a.HorizontalD;
    const std::int64_t leftD = 2 * a.HorizontalD * a.WidthD;
    int left = int(floorDiv(leftN, leftD));
    int right = int(roundDiv(a.WidthN - a.WidthD + std::int64_t(left) * a.WidthD, a.WidthD));
    const std::int64_t topN = a.VerticalN * 2 * a.HeightD + (h - 1) * a.VerticalD * a.HeightD -
                              (a.HeightN - a.HeightD) * a.VerticalD;
    const std::int64_t topD = 2 * a.VerticalD * a.HeightD;
    int top = int(roundDiv(topN, topD));
    int bottom = int(roundDiv(a.HeightN - a.HeightD + std::int64_t(top) * a.HeightD, a.HeightD));
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, size.width() - 1);
    bottom = std::min(bottom, size.height() - 1);
    if (left > right || top > bottom)
        return QRect();
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

class HeifDecode : PictureFileDecode {
public:
    HeifDecode(const QString& path, const QColor& color, const std::atomic<bool>* cancelled, TReadHold hold)
        : PictureFileDecode(path, cancelled, std::move(hold)), color_(color)
    {
    }

    QImage Run(QSize fitWithin, QSize* fullSize)
    {
        layout_ = ReadHeifLayout(path_);
        const HeifLayout& layout = layout_;
        CheckCancelled();
        const std::optional<TilePlan> plan = PlanTiles(layout);
        CheckStatedSizes(layout, plan.has_value());

        session_ = std::make_shared<HeifSession>(path_);
        if (!session_->file.Open())
            Fail(TPictureFailureKind::CannotOpen, QStringLiteral("cannot open"));
        session_->context.reset(heif_context_alloc());
        if (!session_->context)
            Fail(TPictureFailureKind::OutOfMemory, QStringLiteral("out of memory"));
        // libheif 1.15 limits sides only; the areas are checked above.
        heif_context_set_maximum_image_size_limit(session_->context.get(), kPictureSideLimit + 1);
        Check(heif_context_read_from_reader(session_->context.get(), session_->file.Reader(), &session_->file, nullptr));
        CheckCancelled();
        heif_image_handle* primary = nullptr;
        Check(heif_context_get_primary_image_handle(session_->context.get(), &primary));
        primary_.reset(primary);
        colour_ = ColourOf(primary);
        if (plan) {
            if (std::optional<QImage> picture = DecodeTiles(*plan, fitWithin, fullSize))
                return *picture;
            platform::DebugLog("picture", QStringLiteral("%1: HEIF colour matrix left to libheif").arg(path_));
        }
        return DecodeWhole(fitWithin, fullSize);
    }

private:
    void Check(const heif_error& error) const
    {
        if (error.code != heif_error_Ok)
            Fail(error.code == heif_error_Memory_allocation_error ? TPictureFailureKind::OutOfMemory
                                                                  : TPictureFailureKind::Damaged,
                 ErrorText(error));
    }

    // Every size the file states, before anything is decoded: each image's
    // 'ispe', a grid's own size and its tiles, whatever is laid over or
    // beside the picture (alpha, thumbnails). What is decoded whole must be
    // within kPicturePixelLimit; the tiled picture within
    // kTiledPicturePixelLimit.
    void CheckStatedSizes(const HeifLayout& layout, bool tiled) const
    {
        for (const auto& [id, item] : layout.Items) {
            if (!IsImageType(item.Type))
                continue;
            const bool picture = id == layout.Primary;
            const qint64 limit = picture && tiled ? kTiledPicturePixelLimit : kPicturePixelLimit;
            if (item.StatedSize)
                CheckSize(*item.StatedSize, limit, id);
            else if (picture)
                Fail(TPictureFailureKind::Damaged, QStringLiteral("the picture states no size"));
            if (item.Type != FourCc("grid"))
                continue;
            const std::optional<HeifLayout::Grid> grid = ReadHeifGrid(path_, layout, id);
            if (!grid)
                Fail(TPictureFailureKind::Damaged, QStringLiteral("damaged grid of item %1").arg(id));
            if (item.StatedSize && *item.StatedSize != grid->Size)
                Fail(TPictureFailureKind::Damaged, QStringLiteral("a grid of %1 x %2 stated as %3 x %4")
                         .arg(grid->Size.width()).arg(grid->Size.height())
                         .arg(item.StatedSize->width()).arg(item.StatedSize->height()));
            CheckSize(grid->Size, limit, id);
            const std::vector<std::uint32_t> tiles = layout.ReferencesFrom(id, "dimg");
            if (qint64(tiles.size()) != qint64(grid->Rows) * grid->Columns)
                Fail(TPictureFailureKind::Damaged, QStringLiteral("a grid of %1 x %2 tiles with %3 tiles").arg(grid->Columns).arg(grid->Rows).arg(tiles.size()));
        }
    }

    void CheckSize(QSize size, qint64 limit, std::uint32_t id) const
    {
        if (size.width() > kPictureSideLimit || size.height() > kPictureSideLimit)
            Fail(TPictureFailureKind::TooLarge, QStringLiteral("item %1 of %2 x %3 pixels exceeds the side limit").arg(id).arg(size.width()).arg(size.height()));
        if (const auto tooLarge = PixelLimitFailure(size, limit))
            Fail(TPictureFailureKind::TooLarge, *tooLarge);
    }

    // The tiled reading of the primary image, when it is HEVC coded, as a
    // single image or a grid of equal tiles, with no alpha plane, and with
    // its crop (if any) before its turns; no value otherwise.
    std::optional<TilePlan> PlanTiles(const HeifLayout& layout) const
    {
        const HeifLayout::Item* primary = layout.Find(layout.Primary);
        if (!primary || !primary->StatedSize)
            return std::nullopt;
        for (std::uint32_t auxiliary : layout.ReferencesTo(layout.Primary, "auxl"))
            if (const HeifLayout::Item* item = layout.Find(auxiliary); item && item->AlphaAuxiliary)
                return std::nullopt;
        bool turned = false;
        for (const HeifLayout::Transform& transform : primary->Transforms) {
            if (transform.What == HeifLayout::Transform::Crop && turned)
                return std::nullopt;
            turned = turned || transform.What != HeifLayout::Transform::Crop;
        }
        TilePlan plan;
        plan.Transforms = primary->Transforms;
        if (primary->Type == FourCc("hvc1")) {
            // A single image is decoded whole.
            if (PixelLimitFailure(*primary->StatedSize))
                return std::nullopt;
            plan.Tiles = {layout.Primary};
            plan.Canvas = plan.Tile = *primary->StatedSize;
            return plan;
        }
        if (primary->Type != FourCc("grid"))
            return std::nullopt;
        const std::optional<HeifLayout::Grid> grid = ReadHeifGrid(path_, layout, layout.Primary);
        if (!grid)
            return std::nullopt;
        plan.Tiles = layout.ReferencesFrom(layout.Primary, "dimg");
        plan.Rows = grid->Rows;
        plan.Columns = grid->Columns;
        plan.Canvas = grid->Size;
        if (plan.Tiles.empty() || qint64(plan.Tiles.size()) != qint64(plan.Rows) * plan.Columns)
            return std::nullopt;
        for (std::uint32_t id : plan.Tiles) {
            const HeifLayout::Item* tile = layout.Find(id);
            if (!tile || tile->Type != FourCc("hvc1") || !tile->StatedSize || !tile->Transforms.empty() ||
                tile->FlagsOffset < 0 || id == layout.Primary)
                return std::nullopt;
            if (plan.Tile.isEmpty())
                plan.Tile = *tile->StatedSize;
            else if (*tile->StatedSize != plan.Tile)
                return std::nullopt;
        }
        // A tile, and a band of tiles across the picture (which a picture
        // read at its own size holds), must be within what is decoded whole.
        if (plan.Tile.isEmpty() || PixelLimitFailure(plan.Canvas.width(), plan.Tile.height()) ||
            qint64(plan.Tile.width()) * plan.Columns < plan.Canvas.width() ||
            qint64(plan.Tile.height()) * plan.Rows < plan.Canvas.height())
            return std::nullopt;
        return plan;
    }

    // Tiles `ids` decoded by libde265, in their order. Each tile's data is
    // read here; the decodes run side by side on the job's threads.
    std::vector<std::unique_ptr<HevcImage>> DecodeTileRow(const std::vector<std::uint32_t>& ids) const
    {
        auto job = std::make_shared<HeifTileRowJob>();
        for (std::uint32_t id : ids) {
            const HeifLayout::Item* item = layout_.Find(id);
            // A tile's data is at most its pixels' worth, as a coded picture
            // of a sane size is.
            const std::uint64_t largest = 64 + std::uint64_t(kPicturePixelLimit) * 6;
            std::optional<QByteArray> data = ReadHeifItemData(path_, layout_, id, largest);
            if (!item || !data)
                Fail(TPictureFailureKind::Damaged, QStringLiteral("cannot read the data of item %1").arg(id));
            job->tiles.push_back({item->HevcHeaders, std::move(*data), item->NalLengthSize});
        }
        // Once the read stops waiting (cancelled, or failed), the decodes
        // left stop at their next NAL unit.
        struct StopWhenLeft {
            HeifTileRowJob& job;
            ~StopWhenLeft() { job.stop = true; }
        } stopWhenLeft{*job};
        RunAbandonable(job, "HEIF");
        for (std::size_t i = 0; i < ids.size(); ++i)
            if (job->errors[i])
                Fail(job->errors[i]->Kind, job->errors[i]->Reason);
        return std::move(job->images);
    }

    // The picture, or no value when its colour matrix is one the reader
    // leaves to libheif (see YCbCrToRgb).
    std::optional<QImage> DecodeTiles(const TilePlan& plan, QSize fitWithin, QSize* fullSize)
    {
        // The visible part of the canvas, and the turns that follow.
        QRect visible(QPoint(0, 0), plan.Canvas);
        std::vector<int> orientations;
        bool swapped = false;
        for (const HeifLayout::Transform& transform : plan.Transforms) {
            if (transform.What == HeifLayout::Transform::Crop) {
                visible = CleanApertureOf(transform.Aperture, visible.size()).translated(visible.topLeft());
                if (visible.isEmpty())
                    Fail(TPictureFailureKind::Damaged, QStringLiteral("empty clean aperture"));
            } else if (transform.What == HeifLayout::Transform::Rotate) {
                // Quarter turns anticlockwise, in Exif terms.
                static constexpr int kRotation[4] = {1, 8, 3, 6};
                orientations.push_back(kRotation[transform.Value & 3]);
                swapped = swapped != ((transform.Value & 1) != 0);
            } else {
                // Axis 1 mirrors left and right, 0 top and bottom.
                orientations.push_back(transform.Value ? 2 : 4);
            }
        }
        const QSize upright = swapped ? visible.size().transposed() : visible.size();
        QSize target;
        if (const std::optional<QSize> fitted = ReducedReadSize(upright, fitWithin))
            target = swapped ? fitted->transposed() : *fitted;
        PictureRowSink sink(visible.size(), target);
        if (!sink.Ready())
            Fail(TPictureFailureKind::OutOfMemory, QStringLiteral("out of memory for %1 x %2").arg(visible.width()).arg(visible.height()));

        const int firstRow = visible.top() / plan.Tile.height();
        const int lastRow = visible.bottom() / plan.Tile.height();
        const int firstColumn = visible.left() / plan.Tile.width();
        const int lastColumn = visible.right() / plan.Tile.width();
        // Tiles are decoded a few side by side (as libheif decodes a grid's
        // tiles, on as many threads as there are processors) and each goes
        // into the band of its row at once and is let go, so a picture of
        // any width holds only those tiles and its band shrunk across.
        const int batch = int(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
        bool wide = false;
        int bits = 0;
        std::unique_ptr<PictureColourConverter> converter;
        std::vector<std::uint16_t> piece16(std::size_t(plan.Tile.width()) * 3);
        std::vector<uchar> piece(std::size_t(plan.Tile.width()) * 3);
        std::vector<std::uint16_t> rgb16(std::size_t(plan.Tile.width()) * 3);
        std::vector<uchar> rgb(std::size_t(plan.Tile.width()) * 3);
        for (int row = firstRow; row <= lastRow; ++row) {
            CheckCancelled();
            const int top = std::max(visible.top(), row * plan.Tile.height());
            const int bottom = std::min(visible.bottom() + 1, (row + 1) * plan.Tile.height());
            if (!sink.BeginBand(bottom - top))
                Fail(TPictureFailureKind::OutOfMemory, QStringLiteral("out of memory"));
            for (int first = firstColumn; first <= lastColumn; first += batch) {
                std::vector<std::uint32_t> ids;
                for (int column = first; column <= std::min(lastColumn, first + batch - 1); ++column)
                    ids.push_back(plan.Tiles[std::size_t(row) * plan.Columns + column]);
                std::vector<std::unique_ptr<HevcImage>> tiles = DecodeTileRow(ids);
                for (std::size_t at = 0; at < tiles.size(); ++at) {
                    const YCbCrPlanes planes = TilePlanesOf(*tiles[at], plan.Tile, bits);
                    const HevcColourRule rule = HevcColourRuleOf(layout_.Find(ids[at])->Colour, tiles[at]->Picture());
                    if (!YCbCrToRgb::Covers(rule))
                        return std::nullopt;
                    const YCbCrToRgb toRgb(rule);
                    if (!converter) {
                        bits = planes.Bits;
                        wide = bits > 8 || (colour_.Icc.isEmpty() && IsHdrTransfer(colour_.Transfer));
                        converter = std::make_unique<PictureColourConverter>(colour_);
                        if (!wide)
                            sink.ConvertRowsWith(*converter);
                    }
                    const int column = first + int(at);
                    const int tileX = column * plan.Tile.width();
                    const int x0 = std::max(visible.left(), tileX);
                    const int x1 = std::min(visible.right() + 1, tileX + plan.Tile.width());
                    for (int y = top; y < bottom; ++y) {
                        if ((y & 63) == 0)
                            CheckCancelled();
                        toRgb.Row(planes, y - row * plan.Tile.height(), x0 - tileX, x1 - tileX, rgb.data(),
                                  rgb16.data());
                        WidenSamples(rgb.data(), rgb16.data(), bits, (x1 - x0) * 3, piece.data(),
                                     wide ? piece16.data() : nullptr);
                        if (wide)
                            converter->ConvertWideRow(piece16.data(), piece.data(), x1 - x0, x0 - visible.left(),
                                                      y - visible.top());
                        sink.PutPiece(y - top, x0 - visible.left(), x1 - x0, piece.data());
                    }
                    tiles[at].reset();
                }
            }
            sink.EndBand();
        }
        QImage picture = sink.Take();
        if (picture.isNull())
            Fail(TPictureFailureKind::OutOfMemory, QStringLiteral("out of memory"));
        for (int orientation : orientations)
            picture = ApplyExifOrientation(picture, orientation);
        if (picture.isNull())
            Fail(TPictureFailureKind::OutOfMemory, QStringLiteral("out of memory"));
        if (fullSize)
            *fullSize = upright;
        return picture;
    }

    // A decoded tile's planes, checked against the tile size the file states
    // and the sample depth of the tiles before it (`bits`, 0 for the first).
    YCbCrPlanes TilePlanesOf(const HevcImage& tile, QSize stated, int bits) const
    {
        const std::optional<YCbCrPlanes> planes = PlanesOf(tile.Picture());
        if (!planes)
            Fail(TPictureFailureKind::Damaged, QStringLiteral("unexpected sample format of a tile"));
        if (planes->Size != stated)
            Fail(TPictureFailureKind::Damaged, QStringLiteral("a tile of %1 x %2 stated as %3 x %4")
                     .arg(planes->Size.width()).arg(planes->Size.height()).arg(stated.width()).arg(stated.height()));
        if (bits != 0 && planes->Bits != bits)
            Fail(TPictureFailureKind::Damaged, QStringLiteral("unexpected %1 bits per sample").arg(planes->Bits));
        return *planes;
    }

    // Anything else (alpha, overlays, other codecs) through libheif's own
    // conversion, decoded whole.
    QImage DecodeWhole(QSize fitWithin, QSize* fullSize)
    {
        const heif_image_handle* primary = primary_.get();
        const int bits = heif_image_handle_get_luma_bits_per_pixel(primary);
        const bool wide = bits > 8 || (colour_.Icc.isEmpty() && IsHdrTransfer(colour_.Transfer));
        const bool alpha = heif_image_handle_has_alpha_channel(primary) != 0;
        const bool premultiplied = alpha && heif_image_handle_is_premultiplied_alpha(primary) != 0;
        auto job = std::make_shared<HeifDecodeJob>();
        job->session = session_;
        heif_image_handle* handle = nullptr;
        Check(heif_context_get_primary_image_handle(session_->context.get(), &handle));
        job->handle.reset(handle);
        job->colourspace = heif_colorspace_RGB;
        if (bits > 8)
            job->chroma = alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE;
        else
            job->chroma = alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB;
        RunAbandonable(job, "HEIF");
        Check(job->error);
        if (!job->image)
            Fail(TPictureFailureKind::Damaged, QStringLiteral("nothing decoded"));
        CheckCancelled();
        const heif_image* image = job->image.get();
        const QSize decoded(heif_image_get_width(image, heif_channel_interleaved),
                            heif_image_get_height(image, heif_channel_interleaved));
        if (decoded.isEmpty())
            Fail(TPictureFailureKind::Damaged, QStringLiteral("libheif decoded no pixels"));
        if (const auto tooLarge = PixelLimitFailure(decoded))
            Fail(TPictureFailureKind::TooLarge, QStringLiteral("decoded: ") + *tooLarge);
        int stride = 0;
        const uint8_t* plane = heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
        if (!plane)
            Fail(TPictureFailureKind::Damaged, QStringLiteral("no picture in the decoded image"));

        PictureColourConverter converter(colour_);
        const QSize target = ReducedReadSize(decoded, fitWithin).value_or(decoded);
        PictureRowSink sink(decoded, target);
        if (!sink.Ready())
            Fail(TPictureFailureKind::OutOfMemory, QStringLiteral("out of memory for %1 x %2").arg(decoded.width()).arg(decoded.height()));
        const int planeBits = bits > 8 ? heif_image_get_bits_per_pixel_range(image, heif_channel_interleaved) : 8;
        if (planeBits < 8 || planeBits > 16)
            Fail(TPictureFailureKind::Damaged, QStringLiteral("unexpected %1 bits per sample").arg(planeBits));
        if (!wide)
            sink.ConvertRowsWith(converter);
        InterleavedRgb rows;
        rows.Pixels = plane;
        rows.Stride = stride;
        rows.Size = decoded;
        rows.Channels = alpha ? 4 : 3;
        rows.Alpha = alpha;
        rows.Bits = planeBits;
        rows.Premultiplied = premultiplied;
        DeliverInterleavedRows(rows, wide, converter, color_, sink, [this] { CheckCancelled(); });
        job.reset();  // the decoded image is no longer needed
        QImage picture = sink.Take();
        if (picture.isNull())
            Fail(TPictureFailureKind::OutOfMemory, QStringLiteral("out of memory"));
        if (fullSize)
            *fullSize = decoded;
        return picture;
    }

    QColor color_;
    HeifLayout layout_;
    std::shared_ptr<HeifSession> session_;
    std::unique_ptr<heif_image_handle, HandleRelease> primary_;
    PictureColour colour_;
};

}  // namespace

QImage DecodeHeifFile(const QString& path, const QColor& color, QSize fitWithin, QSize* fullSize,
                      const std::atomic<bool>* cancelled, const TReadHold& hold)
{
    return HeifDecode(path, color, cancelled, hold).Run(fitWithin, fullSize);
}

TReadResult DecodeHeifPicture(const TDecodeRequest& request)
{
    return GuardedDecode(request, [&] {
        TDecodedPicture read;
        read.Picture = DecodeHeifFile(request.Path, request.Background, request.FitWithin, &read.FullSize, request.Cancelled,
                                      request.Hold);
        return read;
    });
}

}  // namespace imagesaver::picture
