#pragma once
#include <QByteArray>
#include <QString>

class QIODevice;

#include <optional>

namespace imagesaver::picture {

// The Exif block and the XMP packet of a picture whose container exiv2 does
// not read itself: HEIF through libheif and AVIF through libavif (their
// headers only, nothing is decoded), JPEG XL by its container's boxes.
struct TMetadataBlocks {
    QByteArray Exif;  // as the container holds it (possibly with a prefix)
    QByteArray Xmp;
};

// No value when the file is none of these formats (judged by its content);
// empty blocks when it is one but holds none or cannot be read.
std::optional<TMetadataBlocks> ReadContainerMetadataBlocks(const QString& path);

// The boxes of a JPEG XL container read from `file` (at its start): "Exif"
// and "xml ". Boxes are skipped by seeking, not read; brotli-compressed
// ("brob") boxes are unpacked; blocks too large to be metadata are left out.
TMetadataBlocks JxlMetadataBlocks(QIODevice& file);

}  // namespace imagesaver::picture
