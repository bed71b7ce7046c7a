#pragma once
#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>
#include <atomic>
#include <optional>

namespace imagesaver::picture {

// Reads a still WebP picture through libwebp's incremental decoder, fed from
// the file a piece at a time. When `fitWithin` is not empty and smaller,
// libwebp scales while it decodes, straight to the picture fitted into it,
// so the full-size picture is never held (its scaling filter is libwebp's
// own, not the area averaging the other readers shrink with). At full size
// the pixels are the ones Qt's reader gives; translucent ones are drawn over
// `color`. Nothing for an animation (left to Qt's reader, which composes
// its first frame). Throws PictureReadError for a damaged file or one that
// ends before its picture does, a picture over kPicturePixelLimit (before
// any pixel memory is allocated), or once `cancelled` is set (looked at
// between pieces). `fullSize` receives the picture's size.
std::optional<QImage> DecodeWebpFile(const QString& path, const QColor& color, QSize fitWithin, QSize* fullSize,
                                     const std::atomic<bool>* cancelled);

}  // namespace imagesaver::picture
