#pragma once
#include "picture/picture_decoder.h"
#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>
#include <atomic>

namespace imagesaver::picture {

// Reads the primary image of a HEIF file (HEIC from phones, a burst or
// sequence; AVIF files go to picture_avif.h) into an RGB888 picture in sRGB,
// upright by the file's rotation, mirror and crop. An HEVC picture (one
// image or a grid of tiles) is decoded by libde265 itself, tile by tile, and
// its YCbCr rows converted as libheif converts them straight into the
// fitted picture (picture_heif_hevc.h); anything else (alpha, overlays,
// other codecs, the YCgCo matrix) through libheif's decode and conversion. 10- and 12-bit pictures are dithered to 8 bits, PQ and
// HLG pictures tone-mapped, and the ICC profile or colour primaries the file
// names converted to sRGB (see PictureColourConverter); translucent pixels
// are laid over `Background`. The decoded rows are
// shrunk on the way to the picture fitted into `FitWithin` when that is not
// empty and smaller. The decode runs on a thread of its own that the read
// waits for, looking at `Cancelled` every few milliseconds; once it is set
// the read fails at once and the abandoned decode stops at its next NAL
// unit (libheif's cannot stop: it finishes) and frees itself in the
// background. Fails
// for a damaged file, one that ends early, a picture over
// kPicturePixelLimit (before any pixel memory is allocated), or once
// `Cancelled` is set. `FullSize` is the upright picture's size.
TReadResult DecodeHeifPicture(const TDecodeRequest& request);

}  // namespace imagesaver::picture
