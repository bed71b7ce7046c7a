/*
 * Decodes BMP files, first by a fast path that handles only uncompressed 24- and 32-bit pixels and
 * otherwise through Qt's image reader. PlainLayoutOf turns the first 54 bytes into a size, row
 * order, stride and pixel offset. ReadPlainBmp checks the file against that layout, then streams
 * each row into a PictureRowSink, turning the stored blue-green-red bytes into RGB. It gives
 * nullopt, rather than a failure, for any layout it does not handle, and DecodeBmpPicture then
 * hands the file to Qt's reader inside GuardedDecode.
 */
#include "picture/picture_bmp.h"

#include "picture/picture_cancel.h"
#include "picture/picture_pixel_limit.h"
#include "picture/picture_decode_failure.h"
#include "picture/picture_image_reader.h"
#include "picture/picture_row_sink.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <vector>

namespace imagesaver::picture {

namespace {

// The 14-byte file header comes first; every field PlainLayoutOf reads lies within it and the
// first 40 bytes of the info header after it.
constexpr int kFileHeaderSize = 14;
constexpr quint32 kUncompressed = 0;  // BI_RGB

// stride is the stored bytes per row, padded to a multiple of 4. dataStart is the file offset of
// stored row 0.
struct PlainLayout {
    QSize size;
    bool bottomUp = true;
    int bytesPerPixel = 3;
    qint64 dataStart = 0;
    qint64 stride = 0;
};

// The layout of a plain 24- or 32-bit file, or nothing for any other.
std::optional<PlainLayout> PlainLayoutOf(const uchar* header, qint64 headerBytes)
{
    if (headerBytes < kFileHeaderSize + 40 || header[0] != 'B' || header[1] != 'M')
        return std::nullopt;
    const quint32 dataOffset = qFromLittleEndian<quint32>(header + 10);
    const quint32 infoSize = qFromLittleEndian<quint32>(header + 14);
    const qint32 width = qFromLittleEndian<qint32>(header + 18);
    const qint32 height = qFromLittleEndian<qint32>(header + 22);
    const quint16 planes = qFromLittleEndian<quint16>(header + 26);
    const quint16 bits = qFromLittleEndian<quint16>(header + 28);
    const quint32 compression = qFromLittleEndian<quint32>(header + 30);
    // Any other info header size is left to Qt's reader, since its fields may not sit at these
    // offsets.
    const bool knownHeader = infoSize == 40 || infoSize == 52 || infoSize == 56 || infoSize == 108 || infoSize == 124;
    // A negative height marks top-down rows. INT_MIN is rejected because std::abs of it would
    // overflow.
    if (!knownHeader || planes != 1 || (bits != 24 && bits != 32) || compression != kUncompressed || width <= 0 ||
        height == 0 || height == std::numeric_limits<qint32>::min())
        return std::nullopt;
    PlainLayout layout;
    layout.size = QSize(width, std::abs(height));
    layout.bottomUp = height > 0;
    layout.bytesPerPixel = bits / 8;
    // Rows pad to 4 bytes. For example, width 3 at 24 bits gives (72 + 31) / 32 * 4 = 12 bytes: 9
    // of pixels and 3 of padding.
    layout.stride = (qint64(width) * bits + 31) / 32 * 4;
    // Pixels start where the header says, unless that points back into the
    // header: then right after it, as Qt's reader has it.
    layout.dataStart = std::max<qint64>(dataOffset, kFileHeaderSize + qint64(infoSize));
    return layout;
}

// Reads the plain layout, or nothing for another layout. Every check here is
// the reader's own, so its failures are values.
std::optional<TReadResult> ReadPlainBmp(const TDecodeRequest& request)
{
    const QString& path = request.Path;
    const auto fail = [&](TPictureFailureKind kind, const QString& reason) { return TPictureFailure{path, kind, reason}; };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(TPictureFailureKind::CannotOpen, file.errorString());
    uchar header[kFileHeaderSize + 40];
    // A short or failed read leaves headerBytes under 54, which PlainLayoutOf rejects.
    const qint64 headerBytes = file.read(reinterpret_cast<char*>(header), sizeof header);
    const std::optional<PlainLayout> layout = PlainLayoutOf(header, headerBytes);
    if (!layout)
        return std::nullopt;
    const QSize size = layout->size;
    if (const auto tooLarge = PixelLimitFailure(size))
        return fail(TPictureFailureKind::TooLarge, *tooLarge);
    // The whole pixel area is checked before the sink allocates, so a truncated file fails as
    // Damaged without costing memory. With dataStart 54, stride 12 and height 2, the file needs at
    // least 78 bytes.
    if (file.size() < layout->dataStart + layout->stride * size.height())
        return fail(TPictureFailureKind::Damaged, QStringLiteral("the file ends early"));

    PictureRowSink sink(size, ReducedReadSize(size, request.FitWithin).value_or(QSize()));
    if (!sink.Ready())
        return fail(TPictureFailureKind::OutOfMemory,
                    QStringLiteral("out of memory for %1 x %2").arg(size.width()).arg(size.height()));
    std::vector<uchar> stored(std::size_t(layout->stride));
    const int step = layout->bytesPerPixel;
    for (int y = 0; y < size.height(); ++y) {
        if (ReadCancelled(request.Cancelled))
            return fail(TPictureFailureKind::Cancelled, QLatin1String(kReadCancelledReason));
        // The sink takes rows top to bottom, while a bottom-up file stores the last row first.
        // With height 4, y = 0 reads stored row 3.
        const int storedRow = layout->bottomUp ? size.height() - 1 - y : y;
        // Each row is read from its own computed offset, so the row padding is never read as
        // pixels.
        if (!file.seek(layout->dataStart + layout->stride * storedRow) ||
            file.read(reinterpret_cast<char*>(stored.data()), layout->stride) != layout->stride)
            return fail(TPictureFailureKind::Damaged, QStringLiteral("the file ends early"));
        uchar* rgb = sink.NextRow();
        const uchar* bgr = stored.data();
        // step is 3 or 4. For 32-bit pixels the fourth stored byte is skipped.
        for (int x = 0; x < size.width(); ++x, bgr += step, rgb += 3) {
            rgb[0] = bgr[2];
            rgb[1] = bgr[1];
            rgb[2] = bgr[0];
        }
        sink.Commit();
    }
    // The picture's full size is reported even when the sink kept a reduced one.
    return TDecodedPicture{sink.Take(), size};
}

}  // namespace

TReadResult DecodeBmpPicture(const TDecodeRequest& request)
{
    return GuardedDecode(request, [&] {
        // A failure from the fast path is returned as it is; only nullopt sends the file to Qt's
        // reader.
        if (std::optional<TReadResult> plain = ReadPlainBmp(request))
            return *std::move(plain);
        return ReadThroughImageReader(request, TImageReaderPixels::BitmapAsStored, "bmp");
    });
}

}  // namespace imagesaver::picture
