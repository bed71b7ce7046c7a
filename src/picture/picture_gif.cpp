#include "picture/picture_gif.h"

#include "picture/picture_cancel.h"
#include "picture/picture_canvas.h"
#include "picture/picture_pixel_limit.h"
#include "picture/picture_decode_failure.h"
#include "picture/picture_resample.h"
#include "picture/picture_row_sink.h"

#include <QFile>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include <gif_lib.h>

namespace imagesaver::picture {

namespace {

struct GifCloser {
    void operator()(GifFileType* gif) const
    {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};
using GifHandle = std::unique_ptr<GifFileType, GifCloser>;

QString GifError(int code)
{
    const char* text = GifErrorString(code);
    return text ? QString::fromLatin1(text) : QStringLiteral("giflib error %1").arg(code);
}

// giflib's codes that are no fault of the file.
TPictureFailureKind GifFailureKind(int code)
{
    switch (code) {
    case D_GIF_ERR_OPEN_FAILED:
        return TPictureFailureKind::CannotOpen;
    case D_GIF_ERR_NOT_ENOUGH_MEM:
        return TPictureFailureKind::OutOfMemory;
    default:
        return TPictureFailureKind::Damaged;
    }
}

// giflib's last failure on `gif`.
TPictureFailure GifFailure(const QString& path, int code)
{
    return {path, GifFailureKind(code), GifError(code)};
}

TPictureFailure Cancelled(const QString& path)
{
    return {path, TPictureFailureKind::Cancelled, QLatin1String(kReadCancelledReason)};
}

}  // namespace

namespace {

// Work allowed for one picture: images of a combined first frame stop being
// drawn beyond these, so a file of endless tiny images cannot stall the show.
constexpr int kMaxCombinedImages = 4096;
constexpr qint64 kMaxDecodedPixels = 2 * kPicturePixelLimit;

struct FrameControl {
    int transparent = NO_TRANSPARENT_COLOR;
    int delay = 0;
};

// Opens the file and checks its logical screen before anything is allocated.
TDecodeStep<GifHandle> OpenGif(const QString& path)
{
    int error = 0;
    GifHandle gif(DGifOpenFileName(QFile::encodeName(path).constData(), &error));
    if (!gif)
        return GifFailure(path, error);
    const int screenW = gif->SWidth, screenH = gif->SHeight;
    if (screenW <= 0 || screenH <= 0)
        return TPictureFailure{path, TPictureFailureKind::Damaged,
                               QStringLiteral("empty logical screen %1 x %2").arg(screenW).arg(screenH)};
    if (const auto tooLarge = PixelLimitFailure(screenW, screenH))
        return TPictureFailure{path, TPictureFailureKind::TooLarge, *tooLarge};
    return gif;
}

QSize ScreenOf(const GifFileType* gif) { return QSize(gif->SWidth, gif->SHeight); }

// The colour map of the image whose descriptor was just read, after the
// checks drawing it needs: it fails when there is none or the image is too
// large.
TDecodeStep<const ColorMapObject*> CheckedImage(GifFileType* gif, const QString& path)
{
    const GifImageDesc& desc = gif->Image;
    const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
    if (!map || !map->Colors || map->ColorCount <= 0)
        return TPictureFailure{path, TPictureFailureKind::Damaged, QStringLiteral("no colour map")};
    if (const auto tooLarge = PixelLimitFailure(desc.Width, desc.Height))
        return TPictureFailure{path, TPictureFailureKind::TooLarge, *tooLarge};
    return map;
}

// Paints the pixels of one image line that fall in [x0, x1) of the canvas
// row `dst` (RGB888); transparent pixels and indexes beyond the colour map
// leave the row as it was.
void PaintLine(uchar* dst, const GifPixelType* line, int left, int x0, int x1, const ColorMapObject& map,
               int transparent)
{
    for (int x = x0; x < x1; ++x) {
        const int index = line[x - left];
        if (index == transparent || index >= map.ColorCount)
            continue;
        const GifColorType& c = map.Colors[index];
        dst[x * 3] = c.Red;
        dst[x * 3 + 1] = c.Green;
        dst[x * 3 + 2] = c.Blue;
    }
}

// Draws the image whose descriptor was just read onto the canvas; the
// failure that stopped it, if any.
std::optional<TPictureFailure> DrawImage(GifFileType* gif, QImage& canvas, int transparent, const QString& path,
                                         const std::atomic<bool>* cancelled)
{
    const GifImageDesc& desc = gif->Image;
    TDecodeStep<const ColorMapObject*> checked = CheckedImage(gif, path);
    if (!checked)
        return checked.Failure();
    const ColorMapObject* map = *checked;
    const int left = desc.Left, top = desc.Top, width = desc.Width, height = desc.Height;
    if (width == 0 || height == 0)
        return std::nullopt;

    // Interlaced images arrive as four passes over every 8th, 8th, 4th and
    // 2nd row; the row each line belongs to follows from the pass.
    static const int kPassStart[4] = {0, 4, 2, 1};
    static const int kPassStep[4] = {8, 8, 4, 2};
    std::vector<GifPixelType> line(static_cast<std::size_t>(width));
    const int screenW = canvas.width(), screenH = canvas.height();
    const int visibleX0 = std::max(0, left), visibleX1 = std::min(screenW, left + width);
    int pass = 0, row = 0;
    for (int n = 0; n < height; ++n) {
        if (ReadCancelled(cancelled))
            return Cancelled(path);
        if (desc.Interlace) {
            while (row >= height && pass < 3) {
                ++pass;
                row = kPassStart[pass];
            }
        }
        if (DGifGetLine(gif, line.data(), width) == GIF_ERROR)
            return GifFailure(path, gif->Error);
        const int y = top + row;
        if (y >= 0 && y < screenH)
            PaintLine(canvas.scanLine(y), line.data(), left, visibleX0, visibleX1, *map, transparent);
        row += desc.Interlace ? kPassStep[pass] : 1;
    }
    return std::nullopt;
}

bool IsLoopExtension(const GifByteType* block)
{
    return block && block[0] == 11 &&
           (std::memcmp(block + 1, "NETSCAPE2.0", 11) == 0 || std::memcmp(block + 1, "ANIMEXTS1.0", 11) == 0);
}

// Reads the extension whose record type was just read, to its end. The last
// graphic control block before an image rules it; a loop block marks an
// animation. False when giflib fails inside it.
bool ReadExtension(GifFileType* gif, FrameControl& control, bool& looping)
{
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(gif, &code, &block) == GIF_ERROR)
        return false;
    if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) {
        GraphicsControlBlock gcb;
        if (DGifExtensionToGCB(block[0], block + 1, &gcb) == GIF_OK) {
            control.transparent = gcb.TransparentColor;
            control.delay = gcb.DelayTime;
        }
    }
    if (code == APPLICATION_EXT_FUNC_CODE && IsLoopExtension(block))
        looping = true;
    while (block)
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR)
            return false;
    return true;
}

}  // namespace

// Images shown without a delay between them build one frame together (the
// way files with more than 256 colours are made), so images are drawn until
// one asks for a delay. A looping animation in which no image asks for one is
// a plain sequence of frames: its first frame is its first image.
TDecodeStep<QImage> DecodeGifFile(const QString& path, const QColor& color, const std::atomic<bool>* cancelled)
{
    TDecodeStep<GifHandle> opened = OpenGif(path);
    if (!opened)
        return opened.Failure();
    GifFileType* gif = opened->get();
    const QSize screen = ScreenOf(gif);

    QImage canvas, firstImage;
    bool delayed = false;
    FrameControl control;
    bool looping = false;
    int images = 0;
    qint64 decoded = 0;
    for (;;) {
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif, &record) == GIF_ERROR) {
            if (images > 0)
                break;  // the first frame is complete; later damage does not matter
            return GifFailure(path, gif->Error);
        }
        if (record == TERMINATE_RECORD_TYPE)
            break;
        if (record == EXTENSION_RECORD_TYPE) {
            if (!ReadExtension(gif, control, looping)) {
                if (images > 0)
                    break;
                return GifFailure(path, gif->Error);
            }
            continue;
        }
        if (record != IMAGE_DESC_RECORD_TYPE)
            continue;  // unknown record types carry nothing to read here

        if (DGifGetImageDesc(gif) == GIF_ERROR) {
            if (images > 0)
                break;
            return GifFailure(path, gif->Error);
        }
        if (canvas.isNull()) {
            canvas = NewCanvas(screen, color);
            if (canvas.isNull())
                return TPictureFailure{path, TPictureFailureKind::OutOfMemory,
                                       QStringLiteral("out of memory for %1 x %2").arg(screen.width()).arg(screen.height())};
        }
        decoded += qint64(std::max(0, gif->Image.Width)) * std::max(0, gif->Image.Height);
        if (images > 0 && (images >= kMaxCombinedImages || decoded > kMaxDecodedPixels))
            break;
        // A looping animation of plain images shows only its first image,
        // kept once it is known that more images follow.
        if (images == 1)
            firstImage = canvas.copy();
        if (std::optional<TPictureFailure> failure = DrawImage(gif, canvas, control.transparent, path, cancelled)) {
            // A damaged later image keeps the rows it delivered, as viewers do.
            if (images == 0 || ReadCancelled(cancelled))
                return *std::move(failure);
            break;
        }
        ++images;
        if (control.delay > 0) {
            delayed = true;
            break;
        }
        control = FrameControl();
    }
    if (ReadCancelled(cancelled))
        return Cancelled(path);
    if (images == 0)
        return TPictureFailure{path, TPictureFailureKind::Damaged, QStringLiteral("no image")};
    if (!delayed && images > 1 && looping && !firstImage.isNull())
        return firstImage;
    return canvas;
}

namespace {

// The common case read in one pass with rows going straight to the fitted
// picture: the first frame is the first image alone (it asks for a delay, or
// no image follows it) and is not interlaced. Nothing otherwise, and the
// whole frame is composed instead.
TDecodeStep<std::optional<TDecodedPicture>> StreamFirstImage(const QString& path, const QColor& color, QSize fitWithin,
                                                             const std::atomic<bool>* cancelled)
{
    TDecodeStep<GifHandle> opened = OpenGif(path);
    if (!opened)
        return opened.Failure();
    GifFileType* gif = opened->get();
    const QSize screen = ScreenOf(gif);
    FrameControl control;
    bool looping = false;
    for (GifRecordType record = UNDEFINED_RECORD_TYPE; record != IMAGE_DESC_RECORD_TYPE;) {
        if (DGifGetRecordType(gif, &record) == GIF_ERROR)
            return GifFailure(path, gif->Error);
        if (record == TERMINATE_RECORD_TYPE)
            return TPictureFailure{path, TPictureFailureKind::Damaged, QStringLiteral("no image")};
        if (record == EXTENSION_RECORD_TYPE && !ReadExtension(gif, control, looping))
            return GifFailure(path, gif->Error);
    }
    if (DGifGetImageDesc(gif) == GIF_ERROR)
        return GifFailure(path, gif->Error);
    const TDecodeStep<const ColorMapObject*> checked = CheckedImage(gif, path);
    if (!checked)
        return checked.Failure();
    const ColorMapObject& map = **checked;
    const GifImageDesc& desc = gif->Image;
    if (desc.Interlace)
        return std::optional<TDecodedPicture>();

    PictureRowSink sink(screen, ReducedReadSize(screen, fitWithin).value_or(QSize()));
    if (!sink.Ready())
        return TPictureFailure{path, TPictureFailureKind::OutOfMemory,
                               QStringLiteral("out of memory for %1 x %2").arg(screen.width()).arg(screen.height())};
    const QImage background = NewCanvas(QSize(screen.width(), 1), color);
    const std::size_t rowBytes = std::size_t(screen.width()) * 3;
    const int left = desc.Left, top = desc.Top, width = desc.Width, height = desc.Height;
    const int visibleX0 = std::clamp(left, 0, screen.width());
    const int visibleX1 = std::clamp(left + width, visibleX0, screen.width());
    std::vector<GifPixelType> line(std::size_t(std::max(width, 1)));
    int lines = 0;
    for (int y = 0; y < screen.height(); ++y) {
        if (ReadCancelled(cancelled))
            return Cancelled(path);
        uchar* row = sink.NextRow();
        std::memcpy(row, background.constScanLine(0), rowBytes);
        if (y >= top && lines < height && width > 0) {
            if (DGifGetLine(gif, line.data(), width) == GIF_ERROR)
                return GifFailure(path, gif->Error);
            ++lines;
            PaintLine(row, line.data(), left, visibleX0, visibleX1, map, control.transparent);
        }
        sink.Commit();
    }
    // Lines below the screen still belong to the image.
    for (; width > 0 && lines < height; ++lines)
        if (DGifGetLine(gif, line.data(), width) == GIF_ERROR)
            return GifFailure(path, gif->Error);
    if (control.delay == 0) {
        // Another image would join this one in the first frame.
        for (;;) {
            GifRecordType record = UNDEFINED_RECORD_TYPE;
            if (DGifGetRecordType(gif, &record) == GIF_ERROR || record == TERMINATE_RECORD_TYPE)
                break;  // later damage does not matter
            if (record == IMAGE_DESC_RECORD_TYPE)
                return std::optional<TDecodedPicture>();
            if (record == EXTENSION_RECORD_TYPE && !ReadExtension(gif, control, looping))
                break;
        }
    }
    return std::optional<TDecodedPicture>(TDecodedPicture{sink.Take(), screen});
}

}  // namespace

TReadResult DecodeGifPicture(const TDecodeRequest& request)
{
    return GuardedDecode(request, [&]() -> TReadResult {
        TDecodeStep<std::optional<TDecodedPicture>> streamed =
            StreamFirstImage(request.Path, request.Background, request.FitWithin, request.Cancelled);
        if (!streamed)
            return streamed.Failure();
        TDecodedPicture read;
        if (*streamed) {
            read = std::move(**streamed);
        } else {
            TDecodeStep<QImage> whole = DecodeGifFile(request.Path, request.Background, request.Cancelled);
            if (!whole)
                return whole.Failure();
            read.FullSize = whole->size();
            read.Picture = std::move(*whole);
            if (const std::optional<QSize> fitted = ReducedReadSize(read.FullSize, request.FitWithin))
                read.Picture = ShrinkPicture(read.Picture, *fitted, request.Cancelled);
        }
        if (ReadCancelled(request.Cancelled))
            return Cancelled(request.Path);
        return read;
    });
}

TReadResult DecodeWholeGifPicture(const TDecodeRequest& request)
{
    return GuardedDecode(request, [&]() -> TReadResult {
        TDecodeStep<QImage> whole = DecodeGifFile(request.Path, request.Background, request.Cancelled);
        if (!whole)
            return whole.Failure();
        const QSize size = whole->size();
        return TDecodedPicture{std::move(*whole), size};
    });
}

}  // namespace imagesaver::picture
