#pragma once
// The picture formats the show reads, one row each: how a file is known to be
// of the format and the decoder that reads it.
#include "picture/picture_content.h"
#include "picture/picture_decoder.h"

#include <QString>
#include <QStringList>

#include <span>
#include <string_view>

namespace imagesaver::picture {

struct TPictureFormat {
    const char* Name;
    // Upper case, without the dot. The last row, Qt's image reader, names
    // the formats of Qt's plug-ins that the show takes (listed only where
    // this build's Qt has the plug-in) and also reads every extension no
    // other row names.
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

// The extensions (lower case, without the dot) of the files the picture walk
// lists: every row's, the last row's only where Qt has the plug-in. The walk
// is handed these (settings::TPictureExtensions) and knows no format itself.
QStringList ReadablePictureExtensions();
// The last row's extensions whose plug-in this build's Qt lacks: pictures
// the walk counts as left out, never lists.
QStringList UnreadablePictureExtensions();

}  // namespace imagesaver::picture
