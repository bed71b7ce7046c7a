#pragma once
#include <QColor>
#include <QImage>
#include <QPoint>
#include <QSize>

namespace imagesaver::picture {

// Plain 24-bit drawing used by the composition steps: composed pictures are
// opaque RGB888 bitmaps, so drawing one on another is a clipped row copy.

// A 24-bit bitmap of `size` filled with `color`; a null image for an empty size.
QImage NewCanvas(QSize size, const QColor& color);

// Copies `picture` unscaled onto `canvas` with its top-left at `at`, cut at
// the canvas edges (`at` may be negative).
void CopyPictureInto(QImage& canvas, const QImage& picture, QPoint at);

// Fills `canvas` with `tile` repeated from (0, 0).
void TilePictureInto(QImage& canvas, const QImage& tile);

// `picture` as RGB888: colour channels kept as stored, any alpha ignored.
QImage ToRgb888(const QImage& picture);

}  // namespace imagesaver::picture
