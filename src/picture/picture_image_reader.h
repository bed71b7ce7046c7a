#pragma once
// Qt's image reader, for the formats the program has no reader of its own
// for, and for the BMP and WebP layouts its own readers leave to it.
#include "picture/picture_decoder.h"

#include <QByteArray>

namespace imagesaver::picture {

// How the reader's picture becomes RGB888.
enum class TImageReaderPixels {
    FlattenOverBackground,  // translucent pixels drawn over the background
    BitmapAsStored,         // a BMP: its colour channels show as stored
};

// Reads `request.Path` through Qt's reader as `format` (Qt's name: "bmp",
// "webp"; a format Qt does not have fails as UnknownFormat, naming the
// file's extension), shrunk to `request.FitWithin` once read. The decoder
// names the format, so a file is read the same under any extension its row
// takes. Fails as DecodeWithImageReader does; may throw std::bad_alloc, so
// call it inside a decoder's GuardedDecode.
TReadResult ReadThroughImageReader(const TDecodeRequest& request, TImageReaderPixels pixels, const QByteArray& format);

// The decoder of every extension no other format claims, read as the format
// Qt names by that extension: flattens over the background. Fails as UnknownFormat, Damaged (also a file that ends early),
// TooLarge, Cancelled, OutOfMemory, or CannotOpen.
TReadResult DecodeWithImageReader(const TDecodeRequest& request);

}  // namespace imagesaver::picture
