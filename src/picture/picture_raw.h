#pragma once
#include "picture/picture_decoder.h"
#include <QImage>
#include <QSize>
#include <QString>
#include <atomic>

namespace imagesaver::picture {

// Reads a camera RAW file (DNG, CR2, CR3, NEF, ARW, RAF, ORF, RW2, PEF and
// the other formats LibRaw knows) into an upright RGB888 picture. What photo
// viewers show is shown: the camera's embedded preview JPEG when it is at
// least as large as the picture is to be shown (or half the sensor's size),
// decoded as a JPEG (scaled while decoding) and turned by its own Exif
// orientation or else by the RAW file's; otherwise LibRaw's half-size
// demosaic with the camera's white balance, in sRGB. LibRaw's progress
// callback looks at `Cancelled`, so a demosaic stops at its next step. A
// sensor of more than four times kPicturePixelLimit (so that the half-size
// picture would exceed it) is refused before its data is unpacked. Fails as
// Damaged, TooLarge, Cancelled, OutOfMemory or CannotOpen; `FullSize` is the upright size of the picture
// shown at full scale (the preview's or the half-size picture's).
TReadResult DecodeRawPicture(const TDecodeRequest& request);

}  // namespace imagesaver::picture
