#pragma once
#include <QColor>
#include <QImage>
#include <atomic>

#include <QSize>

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
