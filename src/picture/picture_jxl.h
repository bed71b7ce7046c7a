#pragma once
#include "picture/picture_decoder.h"
#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace imagesaver::picture {

// Reads a JPEG XL file (bare codestream or container) through libjxl into
// an RGB888 picture in sRGB: the first frame of an animation, turned upright
// by the file's orientation. Lossy (XYB) pictures are decoded by libjxl
// straight to sRGB; others arrive in their own colour space and are
// converted as HEIF pictures are (see PictureColourConverter), high bit
// depths dithered to 8 bits, PQ and HLG tone-mapped; translucent pixels are
// laid over `Background`. A CMYK picture (black in an extra channel) is
// converted by its CMYK profile. The file is handed to the decoder whole,
// mapped; the rows it renders are shrunk on the way to the picture fitted
// into `FitWithin`, holding only the rows of the groups being decoded (a
// CMYK picture's inks are held whole). libjxl's own failure traces go to the
// debug log instead of standard error.
// The decoder's worker threads look at `Cancelled` before each batch of
// work, so a cancelled read stops within one batch. Fails
// for a damaged file, one that ends early, a picture over kPicturePixelLimit
// (before any pixel memory is allocated), or once `Cancelled` is set.
// `FullSize` is the upright picture's size.
TReadResult DecodeJxlPicture(const TDecodeRequest& request);

// `count` samples libjxl rendered as floats, made into 8- or 16-bit samples
// exactly as libjxl 0.7 makes them for an integer output format: clamped to
// [0, 1] (NaN to 0), scaled to the full range and rounded to the nearest
// integer, halves to even.
void JxlFloatsToSamples(const float* in, std::size_t count, std::uint8_t* out);
void JxlFloatsToSamples(const float* in, std::size_t count, std::uint16_t* out);

}  // namespace imagesaver::picture
