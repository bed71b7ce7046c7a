#pragma once
#include "picture/picture_decoder.h"
#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>
#include <atomic>

namespace imagesaver::picture {

// Reads a still WebP picture through libwebp's incremental decoder, fed from
// the file a piece at a time. When `FitWithin` is not empty and smaller,
// libwebp scales while it decodes, straight to the picture fitted into it,
// so the full-size picture is never held (its scaling filter is libwebp's
// own, not the area averaging the other readers shrink with). At full size
// the pixels are the ones Qt's reader gives; translucent ones are drawn over
// `Background`. An animation is read by Qt's reader, which composes
// its first frame. Fails for a damaged file or one that
// ends before its picture does, a picture over kPicturePixelLimit (before
// any pixel memory is allocated), or once `Cancelled` is set (looked at
// between pieces). `FullSize` is the picture's size.
TReadResult DecodeWebpPicture(const TDecodeRequest& request);

}  // namespace imagesaver::picture
