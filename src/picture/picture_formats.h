#pragma once
// The picture formats the show reads, one row each: how a file is known to be
// of the format and the decoder that reads it.
#include "picture/picture_content.h"
#include "picture/picture_decoder.h"

#include <QString>

#include <span>
#include <string_view>

namespace imagesaver::picture {

struct TPictureFormat {
    const char* Name;
    // Upper case, without the dot. The last row has none: it takes every
    // extension no other row names.
    std::span<const std::string_view> Extensions;
    // What its first bytes are (SniffPictureContent); Unknown when they are
    // not looked at.
    PictureContent Content;
    // Files holding this format are read as it whatever their name says, and
    // a file named as it that holds another known content is read as what it
    // holds: phones' HEIF, AVIF and JPEG XL files are often renamed by
    // transfer tools.
    bool ReadByContent;
    // Its failures are TPictureFailure values; which kinds a row gives is
    // said at its decoder.
    TDecodeFunction Decode;
};

// Every row; the last is Qt's image reader for the remaining extensions.
std::span<const TPictureFormat> PictureFormats();

// The row that reads a file with `extension` (any case, without the dot)
// and first bytes `content`. Never null.
const TPictureFormat& FindPictureFormat(const QString& extension, PictureContent content);

}  // namespace imagesaver::picture
