#pragma once
#include "picture/picture_decoder.h"
#include "picture/picture_pixel_limit.h"

namespace imagesaver::picture {

// Reads `request.Path` as a 24-bit (RGB888) picture, upright, through the
// row of the format table (picture_formats.h) its extension and first bytes
// choose: JPEG through libjpeg, PNG, TIFF and still WebP through libpng,
// libtiff and libwebp, GIF (first frame) through giflib, HEIF/HEIC through
// libheif, AVIF through libavif, JPEG XL through libjxl (all three read by
// their content whatever the extension says), camera RAW files through
// LibRaw, everything else through Qt's image reader in the format the
// extension names (an extension it does not know fails), flattened over the
// background unless it is a BMP. Translucent pixels and pixels a GIF leaves
// open show `request.Background`.
//
// Only regular files are read (a pipe or a device could block for ever); a
// file that ends before its picture does fails, and so does one over
// kPicturePixelLimit, before its pixel memory is allocated. With
// `request.FitWithin` JPEG decodes at a reduced DCT scale and every reader
// shrinks its rows on the way where it can. A JPEG whose Exif orientation or
// a TIFF whose Orientation tag says it is turned or mirrored arrives upright.
// Never throws: the failure, with its kind and reason, is the result.
TReadResult ReadPictureFile(const TDecodeRequest& request);

}  // namespace imagesaver::picture
