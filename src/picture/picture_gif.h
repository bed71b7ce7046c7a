#pragma once
#include "picture/picture_decoder.h"

namespace imagesaver::picture {

// Decodes the first image of the GIF file `request.Path` through giflib into an RGB888 picture
// of the file's logical screen size. Pixels the first image leaves open
// (transparent pixels, the area outside the image, colour indexes beyond the
// colour map) show `Background`. Interlaced images, local and global colour maps
// are handled. Sizes from the file are never trusted: a screen or image over
// kPicturePixelLimit fails before any allocation and an image reaching beyond
// the screen is cut at its edges. Fails, also for a file
// cut short inside the first image, and as Cancelled once `Cancelled` is
// set (looked at between rows). `FitWithin` is not looked at.
TReadResult DecodeWholeGifPicture(const TDecodeRequest& request);

// The first frame as the show reads it: fitted into `FitWithin` when that is
// not empty and smaller. When the frame is a single image that is not
// interlaced (most files), its rows are shrunk on the way as giflib decodes
// them, so the full-size frame is never held; otherwise the frame is
// composed whole by DecodeWholeGifPicture and then shrunk. `FullSize` is the
// logical screen's size. Fails as DecodeWholeGifPicture does.
TReadResult DecodeGifPicture(const TDecodeRequest& request);

}  // namespace imagesaver::picture
