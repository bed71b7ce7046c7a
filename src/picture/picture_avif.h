#pragma once
#include "picture/picture_decoder.h"
#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>
#include <atomic>

namespace imagesaver::picture {

// Reads an AVIF file through libavif (AV1 decoded by dav1d) into an RGB888
// picture in sRGB: its primary image, or the first frame of an animation.
// The clean aperture, rotation and mirror the file names are applied, so the
// picture arrives upright. 10- and 12-bit pictures are dithered to 8 bits,
// PQ and HLG pictures tone-mapped, and the ICC profile or colour primaries
// the file names converted to sRGB (see PictureColourConverter); translucent
// pixels are laid over `Background`. The rows are shrunk on the way to the
// picture fitted into `FitWithin` when that is not empty and smaller. The AV1
// decode runs on a thread of its own that a cancelled read stops waiting for
// at once (see AbandonableJob). Fails for a damaged file,
// one that ends early, a picture over kPicturePixelLimit (before any pixel
// memory is allocated), or once `Cancelled` is set. `FullSize` is the
// upright picture's size.
TReadResult DecodeAvifPicture(const TDecodeRequest& request);

}  // namespace imagesaver::picture
