#pragma once
#include <QColor>
#include <QImage>
#include <atomic>

#include <QSize>

namespace imagesaver::picture {

// Turning what the generic reader delivers into the opaque RGB888 bitmap
// every later step handles, shrunk to `target` on the way when that is given
// and smaller. Both work in bands of rows, so they never hold a second
// full-size intermediate and stop soon once `cancelled` is set; a cancelled
// or failed conversion returns a null image.

// `picture` drawn over `color` (its alpha blended).
QImage FlattenPicture(const QImage& picture, const QColor& color, const std::atomic<bool>* cancelled = nullptr,
                      QSize target = QSize());

// `picture` with its colour channels as stored, any alpha ignored (BMP files
// are bitmaps already).
QImage BitmapToRgb888(const QImage& picture, const std::atomic<bool>* cancelled = nullptr, QSize target = QSize());

// One band of rows of any format drawn over `color` (alpha blended, or
// ignored when the format has none) into `rgb`, an RGB888 band of the same
// size: what FlattenPicture does to each band, for readers that deliver bands.
void FlattenBand(const QImage& band, const QColor& color, QImage& rgb);

// `width` RGB888 pixels laid over `color` by their alpha, one byte per pixel
// `alphaStep` bytes apart from `alpha`: straight alpha as PNG and most files
// store it, or colour already multiplied by it (`premultiplied`).
void FlattenRgbRow(uchar* rgb, const uchar* alpha, int alphaStep, int width, const QColor& color, bool premultiplied);

}  // namespace imagesaver::picture
