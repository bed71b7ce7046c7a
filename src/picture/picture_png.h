#pragma once
#include "picture/picture_decoder.h"
#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>
#include <atomic>

namespace imagesaver::picture {

// Decodes a PNG file through libpng into an RGB888 picture, translucent
// pixels drawn over `Background`. Every colour type and bit depth is read; 16-bit
// samples are rounded to 8 bits. When `FitWithin` is not empty and the
// picture does not fit it, rows are shrunk while they are decoded to exactly
// the fitted size, so the full-size picture is never held (an interlaced file
// is decoded whole first, as its passes revisit every row). `fullSize`
// receives the size of the file's picture. Every libpng error, a file that
// ends before its last row, a picture over kPicturePixelLimit and a set
// `Cancelled` (looked at between rows) fail; nothing is
// printed.
TReadResult DecodePngPicture(const TDecodeRequest& request);

}  // namespace imagesaver::picture
