/*
 * Decodes the first image of a GIF file with giflib onto a canvas the size of the file's logical
 * screen. Records are read in order: graphics control extensions set the transparent index, other
 * extensions are skipped, and the first image descriptor ends the scan. The image's lines are then
 * read, de-interlaced where needed, and each opaque pixel that lies on the screen is written as
 * three colour bytes. Any failure throws PictureReadError with the path and a reason, and the
 * unique_ptr handle closes the file on every exit.
 */
#include "transition/picture_gif.h"

#include "transition/picture_canvas.h"
#include "transition/picture_loading.h"

#include <QFile>

#include <algorithm>
#include <memory>
#include <vector>

#include <gif_lib.h>

namespace {

// Deleter for the handle; the error code from closing is not looked at.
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
    // Codes with no text get a message carrying the number.
    return text ? QString::fromLatin1(text) : QStringLiteral("giflib error %1").arg(code);
}

[[noreturn]] void Fail(const QString& path, const QString& reason)
{
    throw PictureReadError(path, reason);
}

}  // namespace

QImage DecodeGifFile(const QString& path, const QColor& color)
{
    int error = 0;
    GifHandle gif(DGifOpenFileName(QFile::encodeName(path).constData(), &error));
    if (!gif)
        Fail(path, GifError(error));

    const int screenW = gif->SWidth, screenH = gif->SHeight;
    if (screenW <= 0 || screenH <= 0)
        Fail(path, QStringLiteral("empty logical screen %1 x %2").arg(screenW).arg(screenH));
    // The product is formed in 64 bits, since two 16-bit sizes can exceed int: 65535 x 65535 is
    // about 4.3 billion.
    if (qint64(screenW) * screenH > kPicturePixelLimit)
        Fail(path, QStringLiteral("%1 x %2 pixels exceed the limit").arg(screenW).arg(screenH));

    int transparent = NO_TRANSPARENT_COLOR;
    for (;;) {
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif.get(), &record) == GIF_ERROR)
            Fail(path, GifError(gif->Error));
        if (record == TERMINATE_RECORD_TYPE)
            Fail(path, QStringLiteral("no image"));
        if (record == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif.get(), &code, &block) == GIF_ERROR)
                Fail(path, GifError(gif->Error));
            // The last graphic control block before the image rules it.
            if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) {
                // block[0] holds the block's length. A graphics control block needs at least 4
                // bytes, and a shorter or unreadable one leaves the index unchanged.
                GraphicsControlBlock gcb;
                if (DGifExtensionToGCB(block[0], block + 1, &gcb) == GIF_OK)
                    transparent = gcb.TransparentColor;
            }
            // Every sub-block must be consumed so the next record type is read from the right
            // place.
            while (block) {
                if (DGifGetExtensionNext(gif.get(), &block) == GIF_ERROR)
                    Fail(path, GifError(gif->Error));
            }
            continue;
        }
        if (record != IMAGE_DESC_RECORD_TYPE)
            continue;  // unknown record types carry nothing to read here

        if (DGifGetImageDesc(gif.get()) == GIF_ERROR)
            Fail(path, GifError(gif->Error));
        break;
    }

    const GifImageDesc& desc = gif->Image;
    // A local colour map takes precedence over the global one.
    const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
    if (!map || !map->Colors || map->ColorCount <= 0)
        Fail(path, QStringLiteral("no colour map"));

    const int left = desc.Left, top = desc.Top, width = desc.Width, height = desc.Height;
    // The image's own size is checked too, since it can differ from the logical screen's.
    if (width < 0 || height < 0 || qint64(width) * height > kPicturePixelLimit)
        Fail(path, QStringLiteral("image of %1 x %2 pixels refused").arg(width).arg(height));

    QImage canvas = NewCanvas(QSize(screenW, screenH), color);
    if (canvas.isNull())
        Fail(path, QStringLiteral("out of memory for %1 x %2").arg(screenW).arg(screenH));
    // An empty image leaves the canvas exactly as NewCanvas made it.
    if (width == 0 || height == 0)
        return canvas;

    // Interlaced images arrive as four passes over every 8th, 8th, 4th and
    // 2nd row; the row each line belongs to follows from the pass.
    static const int kPassStart[4] = {0, 4, 2, 1};
    // With height 10, rows arrive as 0 and 8 in pass 0, then 4, then 2 and 6, then 1, 3, 5, 7 and
    // 9: ten lines in all.
    static const int kPassStep[4] = {8, 8, 4, 2};
    std::vector<GifPixelType> line(static_cast<std::size_t>(width));
    // Columns are clipped to the screen; an image reaching past either edge is cut there.
    const int visibleX0 = std::max(0, left), visibleX1 = std::min(screenW, left + width);
    int pass = 0, row = desc.Interlace ? kPassStart[0] : 0;
    for (int n = 0; n < height; ++n) {
        if (desc.Interlace) {
            // The pass < 3 guard keeps pass inside the tables.
            while (row >= height && pass < 3) {
                ++pass;
                row = kPassStart[pass];
            }
        }
        if (DGifGetLine(gif.get(), line.data(), width) == GIF_ERROR)
            Fail(path, GifError(gif->Error));
        const int y = top + row;
        // Lines outside the screen are still read, to keep the decoder in step, but nothing is
        // written for them.
        if (y >= 0 && y < screenH) {
            uchar* dst = canvas.scanLine(y);
            for (int x = visibleX0; x < visibleX1; ++x) {
                const int index = line[std::size_t(x - left)];
                // Transparent indices and indices past the colour map leave the canvas pixel
                // unchanged.
                if (index == transparent || index >= map->ColorCount)
                    continue;
                const GifColorType& c = map->Colors[index];
                dst[x * 3] = c.Red;
                dst[x * 3 + 1] = c.Green;
                dst[x * 3 + 2] = c.Blue;
            }
        }
        row += desc.Interlace ? kPassStep[pass] : 1;
    }
    return canvas;
}
