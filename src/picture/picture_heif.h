#pragma once
#include "picture/picture_decoder.h"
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
// are laid over `Background`. The decoded rows are
// shrunk on the way to the picture fitted into `FitWithin` when that is not
// empty and smaller. libheif cannot stop a decode half-way: the decode runs
// on a thread of its own that the read waits for, looking at `Cancelled`
// every few milliseconds; once it is set the read fails at once and the
// abandoned decode finishes and frees itself in the background. Fails
// for a damaged file, one that ends early, a picture over
// kPicturePixelLimit (before any pixel memory is allocated), or once
// `Cancelled` is set. `FullSize` is the upright picture's size.
TReadResult DecodeHeifPicture(const TDecodeRequest& request);

}  // namespace imagesaver::picture
