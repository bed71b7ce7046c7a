#pragma once
#include "picture/picture_decoder.h"
#include <QImage>
#include <QSize>
#include <QString>
#include <atomic>

namespace imagesaver::picture {

// Reads the plain BMP layout that large pictures use (uncompressed 24- and
// 32-bit pixels under a Windows 3 or later header) straight into RGB888 rows,
// shrunk on the way to the picture fitted into `FitWithin` when that is not
// empty and smaller, so the full-size picture is never held at 4 bytes per
// pixel as Qt's reader holds it. Pixels show their colour channels as stored,
// as Qt's reader shows them. Another layout is read by Qt's reader
// (picture_image_reader.h). Fails for a file that ends before its
// pixels do, a picture over kPicturePixelLimit, or once `Cancelled` is set
// (looked at between rows). `FullSize` is the picture's size.
TReadResult DecodeBmpPicture(const TDecodeRequest& request);

}  // namespace imagesaver::picture
