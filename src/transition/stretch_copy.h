#pragma once
#include <QColor>
#include <QImage>

#include "transition/frame_rect.h"

namespace imagesaver::transition {

// Plain pixel copies between frames, written over raw rows: the frame
// renderer calls them several times per frame, so they never go through
// QPainter. Frames are QImage::Format_RGB888 or 32-bit (Format_RGB32 /
// Format_ARGB32 / premultiplied with opaque pixels), the format the screen
// takes; any two of them may meet in one copy.

// Whether `image` is in one of those formats.
bool IsFrameFormat(const QImage& image);
// 3 for RGB888, 4 for the 32-bit formats.
int FrameBytesPerPixel(const QImage& image);
// Copies `n` pixels from `s` (`sbpp` bytes each) to `d` (`dbpp` bytes each),
// converting between RGB888 and 32-bit (opaque) where they differ.
void CopyPixels(uchar* d, int dbpp, const uchar* s, int sbpp, size_t n);

// Copies `source` whole onto `target` at (0, 0); the part outside either frame
// is left out.
void CopyFrame(QImage& target, const QImage& source);

// Copies `source` onto `target` at (0, 0) except inside `hole` (in target
// coordinates): used when the hole is about to be overwritten anyway.
void CopyFrameAround(QImage& target, const QImage& source, const FrameRect& hole);

// Nearest-pixel stretch-copy of rectangle `src` of `source` into rectangle
// `dest` of `target`, with independent horizontal and vertical scale factors.
// - `src` is first cut to the bounds of `source`; nothing is drawn when
//   nothing of it remains. The cut source is then spread over the whole of
//   `dest`.
// - `dest` may reach outside `target`: the scaling is computed over the whole
//   of it and only the visible part is written.
// - `dest` may be turned round (Left > Right and/or Top > Bottom): it then
//   covers the pixels between its edges, min..max-1, and the picture is
//   mirrored along that axis.
// Each destination pixel takes the source pixel under its centre.
void StretchCopy(QImage& target, const FrameRect& dest, const QImage& source, const FrameRect& src);
// The same, writing only the pixels of `target` inside `clip`.
void StretchCopyClipped(QImage& target, const FrameRect& dest, const QImage& source, const FrameRect& src,
                        const FrameRect& clip);

// Fills `rect` (cut to the image) with `color`.
void FillFrameRect(QImage& target, const FrameRect& rect, const QColor& color);

}  // namespace imagesaver::transition
