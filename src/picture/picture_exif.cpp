/*
 * Reads the Exif orientation from a JPEG APP1 body and turns a picture upright by it.
 * ExifOrientation walks only the first IFD of the TIFF structure through TiffReader, and any
 * damage yields 1. OrientedSize gives the upright size before any pixels exist.
 * ApplyExifOrientation remaps RGB888 pixels into a new picture of that size.
 */
#include "picture/picture_exif.h"

#include <cstdint>
#include <cstring>

namespace imagesaver::picture {

namespace {

struct TiffReader {
    const unsigned char* data;
    std::size_t size;
    bool bigEndian;

    // The length is compared with what is left after the offset, so that offset + length can never
    // overflow; e.g. size 10, offset 8, length 4 fails because 4 > 2.
    bool Has(std::size_t offset, std::size_t length) const
    {
        return offset <= size && length <= size - offset;
    }
    // Reads without checks, so every caller has called Has for these bytes first.
    std::uint16_t U16(std::size_t offset) const
    {
        return bigEndian ? std::uint16_t((data[offset] << 8) | data[offset + 1])
                         : std::uint16_t(data[offset] | (data[offset + 1] << 8));
    }
    std::uint32_t U32(std::size_t offset) const
    {
        const std::uint32_t b0 = data[offset], b1 = data[offset + 1], b2 = data[offset + 2], b3 = data[offset + 3];
        return bigEndian ? (b0 << 24) | (b1 << 16) | (b2 << 8) | b3 : (b3 << 24) | (b2 << 16) | (b1 << 8) | b0;
    }
};

}  // namespace

int ExifOrientation(const unsigned char* data, std::size_t size)
{
    static const unsigned char kExifId[6] = {'E', 'x', 'i', 'f', 0, 0};
    if (!data || size < sizeof kExifId || std::memcmp(data, kExifId, sizeof kExifId) != 0)
        return 1;
    // Offsets inside the TIFF structure count from its byte-order mark.
    TiffReader tiff{data + sizeof kExifId, size - sizeof kExifId, false};
    if (!tiff.Has(0, 8))
        return 1;
    if (tiff.data[0] == 'M' && tiff.data[1] == 'M')
        tiff.bigEndian = true;
    else if (!(tiff.data[0] == 'I' && tiff.data[1] == 'I'))
        return 1;
    if (tiff.U16(2) != 42)
        return 1;
    // The first IFD's offset, counted from the TIFF start; a value past the data fails Has below
    // rather than being read.
    const std::size_t ifd = tiff.U32(4);
    if (!tiff.Has(ifd, 2))
        return 1;
    const std::size_t count = tiff.U16(ifd);
    for (std::size_t i = 0; i < count; ++i) {
        // After the 2-byte count, each entry is 12 bytes: tag, type, count, then 4 bytes of value
        // or offset.
        const std::size_t entry = ifd + 2 + i * 12;
        if (!tiff.Has(entry, 12))
            return 1;
        if (tiff.U16(entry) != 0x0112)
            continue;
        const std::uint16_t type = tiff.U16(entry + 2);
        const std::uint32_t components = tiff.U32(entry + 4);
        if (type != 3 || components < 1)  // SHORT; the value sits in the entry itself
            return 1;
        // A SHORT in the value field fills its first two bytes in either byte order, so entry + 8
        // is right for both.
        const int value = tiff.U16(entry + 8);
        return (value >= 1 && value <= 8) ? value : 1;
    }
    return 1;
}

bool OrientationSwapsAxes(int orientation)
{
    return orientation >= 5 && orientation <= 8;
}

QSize OrientedSize(QSize stored, int orientation)
{
    return OrientationSwapsAxes(orientation) ? stored.transposed() : stored;
}

QImage ApplyExifOrientation(const QImage& picture, int orientation)
{
    if (orientation < 2 || orientation > 8 || picture.isNull())
        return picture;
    // Converted so that every pixel is 3 bytes, which the pointer walk below relies on.
    const QImage src = picture.format() == QImage::Format_RGB888 ? picture : picture.convertToFormat(QImage::Format_RGB888);
    const int sw = src.width(), sh = src.height();
    const QSize outSize = OrientedSize(src.size(), orientation);
    QImage out(outSize, QImage::Format_RGB888);
    if (out.isNull())
        return QImage();
    const int ow = outSize.width(), oh = outSize.height();
    // Along an output row the stored pixel moves by a fixed step, so each
    // row is one pointer walk: (sx, sy) = (ax * x + bx, ay * x + by).
    const qsizetype bpl = src.bytesPerLine();
    for (int y = 0; y < oh; ++y) {
        // e.g. orientation 6 on a stored 4 x 3 picture gives a 3 x 4 output; output row 0 starts
        // at stored (0, 2) and moves up one stored row per pixel, to (0, 0).
        int ax = 1, bx = 0, ay = 0, by = y;
        switch (orientation) {
        case 2: ax = -1, bx = sw - 1, ay = 0, by = y; break;           // mirrored left-right
        case 3: ax = -1, bx = sw - 1, ay = 0, by = sh - 1 - y; break;  // upside down
        case 4: ax = 1, bx = 0, ay = 0, by = sh - 1 - y; break;        // mirrored top-bottom
        case 5: ax = 0, bx = y, ay = 1, by = 0; break;                 // transposed
        case 6: ax = 0, bx = y, ay = -1, by = sh - 1; break;           // turned clockwise to show
        case 7: ax = 0, bx = sw - 1 - y, ay = -1, by = sh - 1; break;  // transversed
        case 8: ax = 0, bx = sw - 1 - y, ay = 1, by = 0; break;        // turned anticlockwise to show
        }
        const uchar* bits = src.constBits();
        qsizetype at = by * bpl + qsizetype(bx) * 3;
        // The step is negative for mirrored and turned rows, which is why the offsets are signed.
        const qsizetype step = ay * bpl + qsizetype(ax) * 3;
        uchar* dst = out.scanLine(y);
        for (int x = 0; x < ow; ++x, at += step, dst += 3) {
            dst[0] = bits[at];
            dst[1] = bits[at + 1];
            dst[2] = bits[at + 2];
        }
    }
    return out;
}

}  // namespace imagesaver::picture
