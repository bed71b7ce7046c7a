#pragma once

struct avifImage;
struct avifRGBImage;

namespace imagesaver::picture {

// YCbCr of ITU-R BT.2020's constant-luminance form (matrix coefficients
// 10), which libavif does not convert, into `rgb` (allocated, RGB or RGBA,
// 8 or 16 bits): its R'G'B' samples, as the picture's transfer
// characteristics encode them. Chroma is taken from the nearest sample;
// alpha is copied as stored. False for a layout it cannot read.
bool ConstantLuminanceToRgb(const avifImage& image, avifRGBImage& rgb);

}  // namespace imagesaver::picture
