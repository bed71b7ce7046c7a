#pragma once
#include <QString>

namespace imagesaver::picture {

// What a picture file holds by its first bytes, for the formats whose files
// are often renamed (a phone's HEIC saved as .jpg by a transfer tool).
enum class PictureContent { Unknown, Jpeg, Png, Heif, Avif, JpegXl };

// Looks at the first bytes of `path` only; Unknown when it cannot be read.
PictureContent SniffPictureContent(const QString& path);

}  // namespace imagesaver::picture
