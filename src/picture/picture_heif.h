#pragma once
#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>
#include <atomic>

namespace imagesaver::picture {

// Reads the primary image of a HEIF file (HEIC from phones, a burst or
// sequence; AVIF files go to picture_avif.h) through libheif into an RGB888 picture in sRGB.
// libheif applies the file's rotation, mirror and crop, so the picture
// arrives upright. 10- and 12-bit pictures are dithered to 8 bits, PQ and
// HLG pictures tone-mapped, and the ICC profile or colour primaries the file
// names converted to sRGB (see PictureColourConverter); translucent pixels
// are laid over `color`. The decoded rows are
// shrunk on the way to the picture fitted into `fitWithin` when that is not
// empty and smaller. libheif cannot stop a decode half-way: the decode runs
// on a thread of its own that the read waits for, looking at `cancelled`
// every few milliseconds; once it is set the read fails at once and the
// abandoned decode finishes and frees itself in the background. Throws
// PictureReadError for a damaged file, one that ends early, a picture over
// kPicturePixelLimit (before any pixel memory is allocated), or once
// `cancelled` is set. `fullSize` receives the upright picture's size.
QImage DecodeHeifFile(const QString& path, const QColor& color, QSize fitWithin, QSize* fullSize,
                      const std::atomic<bool>* cancelled);

}  // namespace imagesaver::picture
