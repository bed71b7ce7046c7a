#pragma once
#include <QImage>
#include <QSize>
#include <QString>
#include <atomic>
#include <optional>

namespace imagesaver::picture {

// Reads the plain BMP layout that large pictures use (uncompressed 24- and
// 32-bit pixels under a Windows 3 or later header) straight into RGB888 rows,
// shrunk on the way to the picture fitted into `fitWithin` when that is not
// empty and smaller, so the full-size picture is never held at 4 bytes per
// pixel as Qt's reader holds it. Pixels show their colour channels as stored,
// as Qt's reader shows them. Nothing when the file is another layout (left to
// Qt's reader). Throws PictureReadError for a file that ends before its
// pixels do, a picture over kPicturePixelLimit, or once `cancelled` is set
// (looked at between rows). `fullSize` receives the picture's size.
std::optional<QImage> DecodePlainBmpFile(const QString& path, QSize fitWithin, QSize* fullSize,
                                         const std::atomic<bool>* cancelled);

}  // namespace imagesaver::picture
