/*
 * Keeps a 32-bit copy of the frame's pixels over one rectangle of the control and moves them
 * between that copy and other buffers. Take fills it from a frame, Reshape moves or resizes it
 * while keeping what it already held, Restore writes it back into a buffer, and Clear empties it.
 * pixels_ always has area_'s size, and offsets shift control coordinates into each image.
 */
#include "transition/frame_under_widgets.h"

#include <cstring>
#include <new>

namespace imagesaver::transition {

void CopyPixels(QImage& to, QPoint toAt, const QImage& from, QPoint fromAt, const QRect& area)
{
    if (area.isEmpty())
        return;
    // Four bytes per pixel, so both images must be 32-bit; area is in shared coordinates and each
    // offset shifts it into one image. For example, area.left() 10 with toAt.x() -8 lands at
    // column 2.
    const std::size_t bytes = std::size_t(area.width()) * 4;
    for (int y = area.top(); y <= area.bottom(); ++y)
        std::memcpy(to.scanLine(y + toAt.y()) + (area.left() + toAt.x()) * 4,
                    from.constScanLine(y + fromAt.y()) + (area.left() + fromAt.x()) * 4, bytes);
}

void FrameUnderWidgets::Clear()
{
    area_ = QRect();
    pixels_ = QImage();
}

void FrameUnderWidgets::Take(const QImage& frame, QPoint frameAt, const QRect& area)
{
    // Emptying first means a failed copy leaves nothing rather than stale pixels under a new area.
    Clear();
    if (area.isEmpty())
        return;
    // A picture shown as it is may be 24-bit; the buffer's pixels are 32-bit.
    pixels_ = frame.copy(area.translated(-frameAt)).convertToFormat(QImage::Format_RGB32);
    if (pixels_.isNull())
        throw std::bad_alloc();
    area_ = area;
}

void FrameUnderWidgets::Restore(QImage& buffer, QPoint offset, const QRegion& where) const
{
    // Only the part of `where` inside area_ is written; -area_.topLeft() maps control points into
    // pixels_.
    for (const QRect& r : where.intersected(area_))
        CopyPixels(buffer, offset, pixels_, -area_.topLeft(), r);
}

void FrameUnderWidgets::Reshape(const QImage& buffer, QPoint offset, const QRect& area)
{
    if (area == area_)
        return;
    if (area.isEmpty()) {
        Clear();
        return;
    }
    QImage pixels(area.size(), QImage::Format_RGB32);
    if (pixels.isNull())
        throw std::bad_alloc();
    const QPoint at = -area.topLeft();
    // The whole new area is read from the buffer first, then the overlap with the old area is
    // overwritten with the held pixels, because there the buffer shows the widgets, not the frame.
    CopyPixels(pixels, at, buffer, offset, area);
    CopyPixels(pixels, at, pixels_, -area_.topLeft(), area.intersected(area_));
    pixels_ = pixels;
    area_ = area;
}

}  // namespace imagesaver::transition
