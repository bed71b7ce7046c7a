#pragma once
// Qt's image reader, for the formats the program has no reader of its own
// for, and for the BMP and WebP layouts its own readers leave to it.
#include "picture/picture_decoder.h"

namespace imagesaver::picture {

// How the reader's picture becomes RGB888.
enum class TImageReaderPixels {
    FlattenOverBackground,  // translucent pixels drawn over the background
    BitmapAsStored,         // a BMP: its colour channels show as stored
};

// Reads `request.Path` through Qt's reader in the format its extension
// names (an extension Qt does not know fails as UnknownFormat), shrunk to
// `request.FitWithin` once read. Only for use inside a decoder: throws
// PictureReadError (picture_decode_failure.h).
TDecodedPicture ReadThroughImageReader(const TDecodeRequest& request, TImageReaderPixels pixels);

// The decoder of every extension no other format claims: flattens over the
// background. Fails as UnknownFormat, Damaged (also a file that ends early),
// TooLarge, Cancelled, OutOfMemory, or CannotOpen.
TReadResult DecodeWithImageReader(const TDecodeRequest& request);

}  // namespace imagesaver::picture
