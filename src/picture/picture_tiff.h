#pragma once
#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>
#include <atomic>

namespace imagesaver::picture {

// Reads the first page of a TIFF file through libtiff into an RGB888
// picture, band by band (a strip, a row of tiles or a few scanlines at a
// time), shrunk on the way to the picture fitted into `fitWithin` when that
// is not empty and smaller, so the full-size picture is never held. Pixels
// come out as Qt's TIFF reader gives them (translucent ones over `color`);
// the Orientation tag is honoured, so the picture arrives upright and
// `fullSize` receives its upright size. Throws PictureReadError for a file
// libtiff cannot read or that ends before its pixels do, a picture over
// kPicturePixelLimit (before any pixel memory is allocated), or once
// `cancelled` is set (looked at between bands). libtiff's messages go to the
// debug log.
QImage DecodeTiffFile(const QString& path, const QColor& color, QSize fitWithin, QSize* fullSize,
                      const std::atomic<bool>* cancelled);

}  // namespace imagesaver::picture
