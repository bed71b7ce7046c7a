#pragma once
#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>
#include <atomic>

namespace imagesaver::picture {

// Decodes a PNG file through libpng into an RGB888 picture, translucent
// pixels drawn over `color`. Every colour type and bit depth is read; 16-bit
// samples are rounded to 8 bits. When `fitWithin` is not empty and the
// picture does not fit it, rows are shrunk while they are decoded to exactly
// the fitted size, so the full-size picture is never held (an interlaced file
// is decoded whole first, as its passes revisit every row). `fullSize`
// receives the size of the file's picture. Every libpng error, a file that
// ends before its last row, a picture over kPicturePixelLimit and a set
// `cancelled` (looked at between rows) throw PictureReadError; nothing is
// printed.
QImage DecodePngFile(const QString& path, const QColor& color, QSize fitWithin = QSize(), QSize* fullSize = nullptr,
                     const std::atomic<bool>* cancelled = nullptr);

}  // namespace imagesaver::picture
