#pragma once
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
// callback looks at `cancelled`, so a demosaic stops at its next step. A
// sensor of more than four times kPicturePixelLimit (so that the half-size
// picture would exceed it) is refused before its data is unpacked. Throws
// PictureReadError; `fullSize` receives the upright size of the picture
// shown at full scale (the preview's or the half-size picture's).
QImage DecodeRawFile(const QString& path, QSize fitWithin, QSize* fullSize, const std::atomic<bool>* cancelled);

// Whether the extension (upper case) names a camera RAW format.
bool IsCameraRawExtension(const QString& extension);

}  // namespace imagesaver::picture
