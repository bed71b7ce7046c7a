#pragma once
#include "picture/picture_pixel_limit.h"

#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>

#include <atomic>
#include <stdexcept>

namespace imagesaver::picture {

// Why a picture file could not be read: file and reason, for the debug log.
class PictureReadError : public std::runtime_error {
public:
    PictureReadError(const QString& path, const QString& reason);
    QString Path;
    QString Reason;
};

// Reads `path` by its extension into `target` as a 24-bit (RGB888) picture:
// JPEG through libjpeg, PNG, TIFF and still WebP through libpng, libtiff and
// libwebp (translucent pixels over `color`), GIF (first frame; transparent pixels show `color`) through
// giflib, HEIF/HEIC through libheif, AVIF through libavif, JPEG XL through
// libjxl (all three read by their content whatever the extension says, see
// picture_content.h),
// camera RAW files through LibRaw (picture_raw.h), everything else through
// Qt's image reader in the format the
// extension names (an extension it does not know fails), flattened over
// `color` unless it is a BMP. Only plain files are read; a file that ends
// before its picture does fails, and so does one over kPicturePixelLimit,
// before its pixel memory is allocated. `target` is unchanged on failure.
// `fitWithin`, when not empty, asks for the picture already fitted into that
// size when it is larger (never enlarged): JPEG decodes at a reduced DCT
// scale and every reader shrinks its rows on the way where it can, so the
// full-size picture is held as little as possible. `fullSize`, when given,
// receives the picture's size at full scale (upright), which the fitting step
// computes from. A JPEG whose Exif orientation says it is turned or mirrored
// or a TIFF whose Orientation tag says so arrives upright. When `cancelled`
// is given and becomes true (from any thread), the read stops at its next
// check and fails with the reason "cancelled", `target` unchanged.
// Throws PictureReadError.
void ReadPictureFile(QImage& target, const QString& path, const QColor& color,
                     QSize fitWithin = QSize(), QSize* fullSize = nullptr,
                     const std::atomic<bool>* cancelled = nullptr);

}  // namespace imagesaver::picture
