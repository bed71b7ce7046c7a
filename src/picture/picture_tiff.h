#pragma once
#include "picture/picture_decoder.h"
#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>
#include <atomic>

namespace imagesaver::picture {

// Reads the first page of a TIFF file through libtiff into an RGB888
// picture, band by band (a strip, a row of tiles or a few scanlines at a
// time), shrunk on the way to the picture fitted into `FitWithin` when that
// is not empty and smaller, so the full-size picture is never held. Pixels
// come out as Qt's TIFF reader gives them (translucent ones over `Background`);
// the Orientation tag is honoured, so the picture arrives upright and
// `FullSize` is its upright size. Fails for a file
// libtiff cannot read or that ends before its pixels do, a picture over
// kPicturePixelLimit (before any pixel memory is allocated), or once
// `Cancelled` is set (looked at between bands). libtiff's messages go to the
// debug log.
TReadResult DecodeTiffPicture(const TDecodeRequest& request);

}  // namespace imagesaver::picture
