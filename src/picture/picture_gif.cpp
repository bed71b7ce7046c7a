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

[[noreturn]] void Fail(const QString& path, const QString& reason)
{
    throw PictureReadError(path, reason);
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
GifHandle OpenGif(const QString& path, QSize* screen)
{
    int error = 0;
    GifHandle gif(DGifOpenFileName(QFile::encodeName(path).constData(), &error));
    if (!gif)
        Fail(path, GifError(error));
    const int screenW = gif->SWidth, screenH = gif->SHeight;
    if (screenW <= 0 || screenH <= 0)
        Fail(path, QStringLiteral("empty logical screen %1 x %2").arg(screenW).arg(screenH));
    if (const auto tooLarge = PixelLimitFailure(screenW, screenH))
        Fail(path, *tooLarge);
    *screen = QSize(screenW, screenH);
    return gif;
}

// The colour map of the image whose descriptor was just read, after the
// checks drawing it needs. Throws when there is none or the image is too large.
const ColorMapObject& CheckedImage(GifFileType* gif, const QString& path)
{
    const GifImageDesc& desc = gif->Image;
    const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
    if (!map || !map->Colors || map->ColorCount <= 0)
        Fail(path, QStringLiteral("no colour map"));
    if (const auto tooLarge = PixelLimitFailure(desc.Width, desc.Height))
        Fail(path, *tooLarge);
    return *map;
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

// Draws the image whose descriptor was just read onto the canvas. Throws on
// a decoding error.
void DrawImage(GifFileType* gif, QImage& canvas, int transparent, const QString& path,
               const std::atomic<bool>* cancelled)
{
    const GifImageDesc& desc = gif->Image;
    const ColorMapObject* map = &CheckedImage(gif, path);
    const int left = desc.Left, top = desc.Top, width = desc.Width, height = desc.Height;
    if (width == 0 || height == 0)
        return;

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
            Fail(path, QLatin1String(kReadCancelledReason));
        if (desc.Interlace) {
            while (row >= height && pass < 3) {
                ++pass;
                row = kPassStart[pass];
            }
        }
        if (DGifGetLine(gif, line.data(), width) == GIF_ERROR)
            Fail(path, GifError(gif->Error));
        const int y = top + row;
        if (y >= 0 && y < screenH)
            PaintLine(canvas.scanLine(y), line.data(), left, visibleX0, visibleX1, *map, transparent);
        row += desc.Interlace ? kPassStep[pass] : 1;
    }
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
QImage DecodeGifFile(const QString& path, const QColor& color, const std::atomic<bool>* cancelled)
{
    QSize screen;
    GifHandle gif = OpenGif(path, &screen);
    const int screenW = screen.width(), screenH = screen.height();

    QImage canvas, firstImage;
    bool delayed = false;
    FrameControl control;
    bool looping = false;
    int images = 0;
    qint64 decoded = 0;
    for (;;) {
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif.get(), &record) == GIF_ERROR) {
            if (images > 0)
                break;  // the first frame is complete; later damage does not matter
            Fail(path, GifError(gif->Error));
        }
        if (record == TERMINATE_RECORD_TYPE)
            break;
        if (record == EXTENSION_RECORD_TYPE) {
            if (!ReadExtension(gif.get(), control, looping)) {
                if (images > 0)
                    break;
                Fail(path, GifError(gif->Error));
            }
            continue;
        }
        if (record != IMAGE_DESC_RECORD_TYPE)
            continue;  // unknown record types carry nothing to read here

        if (DGifGetImageDesc(gif.get()) == GIF_ERROR) {
            if (images > 0)
                break;
            Fail(path, GifError(gif->Error));
        }
        if (canvas.isNull()) {
            canvas = NewCanvas(QSize(screenW, screenH), color);
            if (canvas.isNull())
                Fail(path, QStringLiteral("out of memory for %1 x %2").arg(screenW).arg(screenH));
        }
        decoded += qint64(std::max(0, gif->Image.Width)) * std::max(0, gif->Image.Height);
        if (images > 0 && (images >= kMaxCombinedImages || decoded > kMaxDecodedPixels))
            break;
        if (images == 0) {
            DrawImage(gif.get(), canvas, control.transparent, path, cancelled);
        } else {
            // A looping animation of plain images shows only its first image,
            // kept once it is known that more images follow.
            if (images == 1)
                firstImage = canvas.copy();
            // A damaged later image keeps the rows it delivered, as viewers do.
            try {
                DrawImage(gif.get(), canvas, control.transparent, path, cancelled);
            } catch (const PictureReadError&) {
                if (ReadCancelled(cancelled))
                    throw;
                break;
            }
        }
        ++images;
        if (control.delay > 0) {
            delayed = true;
            break;
        }
        control = FrameControl();
    }
    if (ReadCancelled(cancelled))
        Fail(path, QLatin1String(kReadCancelledReason));
    if (images == 0)
        Fail(path, QStringLiteral("no image"));
    if (!delayed && images > 1 && looping && !firstImage.isNull())
        return firstImage;
    return canvas;
}

namespace {

// The common case read in one pass with rows going straight to the fitted
// picture: the first frame is the first image alone (it asks for a delay, or
// no image follows it) and is not interlaced. Nothing otherwise, and the
// whole frame is composed instead.
std::optional<QImage> StreamFirstImage(const QString& path, const QColor& color, QSize fitWithin, QSize& screen,
                                       const std::atomic<bool>* cancelled)
{
    GifHandle gif = OpenGif(path, &screen);
    FrameControl control;
    bool looping = false;
    for (GifRecordType record = UNDEFINED_RECORD_TYPE; record != IMAGE_DESC_RECORD_TYPE;) {
        if (DGifGetRecordType(gif.get(), &record) == GIF_ERROR)
            Fail(path, GifError(gif->Error));
        if (record == TERMINATE_RECORD_TYPE)
            Fail(path, QStringLiteral("no image"));
        if (record == EXTENSION_RECORD_TYPE && !ReadExtension(gif.get(), control, looping))
            Fail(path, GifError(gif->Error));
    }
    if (DGifGetImageDesc(gif.get()) == GIF_ERROR)
        Fail(path, GifError(gif->Error));
    const ColorMapObject& map = CheckedImage(gif.get(), path);
    const GifImageDesc& desc = gif->Image;
    if (desc.Interlace)
        return std::nullopt;

    PictureRowSink sink(screen, ReducedReadSize(screen, fitWithin).value_or(QSize()));
    if (!sink.Ready())
        Fail(path, QStringLiteral("out of memory for %1 x %2").arg(screen.width()).arg(screen.height()));
    const QImage background = NewCanvas(QSize(screen.width(), 1), color);
    const std::size_t rowBytes = std::size_t(screen.width()) * 3;
    const int left = desc.Left, top = desc.Top, width = desc.Width, height = desc.Height;
    const int visibleX0 = std::clamp(left, 0, screen.width());
    const int visibleX1 = std::clamp(left + width, visibleX0, screen.width());
    std::vector<GifPixelType> line(std::size_t(std::max(width, 1)));
    int lines = 0;
    for (int y = 0; y < screen.height(); ++y) {
        if (ReadCancelled(cancelled))
            Fail(path, QLatin1String(kReadCancelledReason));
        uchar* row = sink.NextRow();
        std::memcpy(row, background.constScanLine(0), rowBytes);
        if (y >= top && lines < height && width > 0) {
            if (DGifGetLine(gif.get(), line.data(), width) == GIF_ERROR)
                Fail(path, GifError(gif->Error));
            ++lines;
            PaintLine(row, line.data(), left, visibleX0, visibleX1, map, control.transparent);
        }
        sink.Commit();
    }
    // Lines below the screen still belong to the image.
    for (; width > 0 && lines < height; ++lines)
        if (DGifGetLine(gif.get(), line.data(), width) == GIF_ERROR)
            Fail(path, GifError(gif->Error));
    if (control.delay == 0) {
        // Another image would join this one in the first frame.
        for (;;) {
            GifRecordType record = UNDEFINED_RECORD_TYPE;
            if (DGifGetRecordType(gif.get(), &record) == GIF_ERROR || record == TERMINATE_RECORD_TYPE)
                break;  // later damage does not matter
            if (record == IMAGE_DESC_RECORD_TYPE)
                return std::nullopt;
            if (record == EXTENSION_RECORD_TYPE && !ReadExtension(gif.get(), control, looping))
                break;
        }
    }
    return sink.Take();
}

}  // namespace

QImage ReadGifFile(const QString& path, const QColor& color, QSize fitWithin, QSize* fullSize,
                   const std::atomic<bool>* cancelled)
{
    QSize screen;
    std::optional<QImage> picture = StreamFirstImage(path, color, fitWithin, screen, cancelled);
    if (!picture) {
        picture = DecodeGifFile(path, color, cancelled);
        screen = picture->size();
        if (const std::optional<QSize> fitted = ReducedReadSize(screen, fitWithin))
            picture = ShrinkPicture(*picture, *fitted, cancelled);
    }
    if (ReadCancelled(cancelled))
        Fail(path, QLatin1String(kReadCancelledReason));
    if (fullSize)
        *fullSize = screen;
    return std::move(*picture);
}

TReadResult DecodeGifPicture(const TDecodeRequest& request)
{
    return GuardedDecode(request, [&] {
        TDecodedPicture read;
        read.Picture = ReadGifFile(request.Path, request.Background, request.FitWithin, &read.FullSize, request.Cancelled);
        return read;
    });
}

TReadResult DecodeWholeGifPicture(const TDecodeRequest& request)
{
    return GuardedDecode(request, [&] {
        TDecodedPicture read;
        read.Picture = DecodeGifFile(request.Path, request.Background, request.Cancelled);
        read.FullSize = read.Picture.size();
        return read;
    });
}

}  // namespace imagesaver::picture
