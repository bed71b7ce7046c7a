/*
 * Draws on opaque RGB888 bitmaps. NewCanvas makes a filled one, and CopyPictureInto and
 * TilePictureInto write into it with row memcpys after ToRgb888 has brought their source to the
 * same format. A null canvas or source makes the drawing functions return without drawing.
 */
#include "picture/picture_canvas.h"

#include <algorithm>
#include <cstring>

namespace imagesaver::picture {

QImage NewCanvas(QSize size, const QColor& color)
{
    if (size.isEmpty())
        return QImage();
    QImage canvas(size, QImage::Format_RGB888);
    if (!canvas.isNull())
        canvas.fill(color);
    return canvas;
}

void CopyPictureInto(QImage& canvas, const QImage& picture, QPoint at)
{
    if (canvas.isNull() || picture.isNull())
        return;
    const QImage src = ToRgb888(picture);
    // The copy is clipped to the canvas. A 50-pixel-wide picture at x = -20 on a 100-pixel canvas
    // gives x0 = 0 and x1 = 30, reading from source column 20.
    const int x0 = std::max(0, at.x()), y0 = std::max(0, at.y());
    const int x1 = std::min(canvas.width(), at.x() + src.width());
    const int y1 = std::min(canvas.height(), at.y() + src.height());
    if (x0 >= x1 || y0 >= y1)
        return;
    const std::size_t bytes = std::size_t(x1 - x0) * 3;
    for (int y = y0; y < y1; ++y)
        std::memcpy(canvas.scanLine(y) + std::size_t(x0) * 3,
                    src.constScanLine(y - at.y()) + std::size_t(x0 - at.x()) * 3, bytes);
}

void TilePictureInto(QImage& canvas, const QImage& tile)
{
    if (canvas.isNull() || tile.isNull())
        return;
    const QImage t = ToRgb888(tile);
    const int w = canvas.width(), h = canvas.height();
    const std::size_t rowBytes = std::size_t(w) * 3, tileBytes = std::size_t(t.width()) * 3;
    // The first band is built from the tile, every later row repeats the row
    // one tile height above it, so even a 1x1 tile costs one pass.
    for (int y = 0; y < h; ++y) {
        uchar* dst = canvas.scanLine(y);
        if (y >= t.height()) {
            // The row one tile height above already holds the fully tiled row.
            std::memcpy(dst, canvas.constScanLine(y - t.height()), rowBytes);
            continue;
        }
        const uchar* src = t.constScanLine(y);
        std::memcpy(dst, src, std::min(tileBytes, rowBytes));
        // Each step copies everything built so far, doubling the filled part, and n keeps source
        // and destination apart for memcpy. A 6-byte tile row in a 21-byte row fills 6, then 12,
        // then 21 bytes (n = 9).
        for (std::size_t done = std::min(tileBytes, rowBytes); done < rowBytes;) {
            const std::size_t n = std::min(done, rowBytes - done);
            std::memcpy(dst + done, dst, n);
            done += n;
        }
    }
}

QImage ToRgb888(const QImage& picture)
{
    if (picture.isNull() || picture.format() == QImage::Format_RGB888)
        return picture;
    if (picture.hasAlphaChannel()) {
        // Bitmaps with an alpha channel show their colour channels as stored.
        QImage straight = picture.convertToFormat(QImage::Format_ARGB32);
        straight.reinterpretAsFormat(QImage::Format_RGB32);
        return straight.convertToFormat(QImage::Format_RGB888);
    }
    return picture.convertToFormat(QImage::Format_RGB888);
}

}  // namespace imagesaver::picture
