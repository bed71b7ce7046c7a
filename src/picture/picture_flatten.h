#pragma once
#include <QColor>
#include <QImage>

// A picture read through the generic reader drawn over `color` (its alpha
// blended) into an opaque RGB888 bitmap of its size, so every later step
// handles a plain bitmap.
QImage FlattenPicture(const QImage& picture, const QColor& color);
