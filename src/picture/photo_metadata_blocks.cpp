/*
 * Pulls the raw Exif block and XMP packet out of HEIF, AVIF and JPEG XL files without decoding any
 * pixels. ReadContainerMetadataBlocks sniffs the content and passes the path to one reader.
 * libheif lists the primary image's metadata items. libavif parses the container, and its exif and
 * xmp buffers are copied out. The JPEG XL reader walks the ISO boxes itself, seeking past the
 * boxes it does not want and unpacking brotli-compressed ones. Library objects are released by
 * unique_ptr deleters on every return. kLargestBlock and kMostBoxes bound the memory and work one
 * file can cost.
 */
#include "picture/photo_metadata_blocks.h"

#include "picture/picture_content.h"
#include "platform/debug_log.h"

#include <QFile>
#include <QtEndian>

#include <memory>
#include <vector>

#include <avif/avif.h>
#include <brotli/decode.h>
#include <libheif/heif.h>

namespace imagesaver::picture {

namespace {

// Exif blocks are at most 64 KiB in JPEG; other containers allow more, but a
// block of megabytes is no photo's metadata.
constexpr qint64 kLargestBlock = 4 << 20;
// A JPEG XL file has a handful of boxes; a file of thousands is not walked.
constexpr int kMostBoxes = 1024;

struct HeifContextFree {
    void operator()(heif_context* context) const { heif_context_free(context); }
};
struct HeifHandleRelease {
    void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
};
struct AvifDecoderDestroy {
    void operator()(avifDecoder* decoder) const { avifDecoderDestroy(decoder); }
};

// Returns empty when the item is empty, is over kLargestBlock (4 MiB), or libheif fails to fill
// it, so a caller's isEmpty test means "nothing usable".
QByteArray HeifBlock(heif_image_handle* handle, heif_item_id id)
{
    const size_t size = heif_image_handle_get_metadata_size(handle, id);
    if (size == 0 || size > size_t(kLargestBlock))
        return QByteArray();
    QByteArray block(qsizetype(size), Qt::Uninitialized);
    if (heif_image_handle_get_metadata(handle, id, block.data()).code != heif_error_Ok)
        return QByteArray();
    return block;
}

TMetadataBlocks HeifMetadataBlocks(const QString& path)
{
    TMetadataBlocks blocks;
    std::unique_ptr<heif_context, HeifContextFree> context(heif_context_alloc());
    if (!context)
        return blocks;
    if (heif_context_read_from_file(context.get(), QFile::encodeName(path).constData(), nullptr).code != heif_error_Ok)
        return blocks;
    heif_image_handle* primary = nullptr;
    if (heif_context_get_primary_image_handle(context.get(), &primary).code != heif_error_Ok)
        return blocks;
    // The handle is wrapped only after the call succeeds, because a failed call leaves no handle
    // to release.
    std::unique_ptr<heif_image_handle, HeifHandleRelease> handle(primary);
    // With no type filter, items of every type are counted. A count over kMostBoxes is refused
    // before it sizes the id vector.
    const int count = heif_image_handle_get_number_of_metadata_blocks(primary, nullptr);
    if (count <= 0 || count > kMostBoxes)
        return blocks;
    std::vector<heif_item_id> ids(static_cast<size_t>(count));
    // The loop runs to the number actually listed, which may be fewer than count.
    const int listed = heif_image_handle_get_list_of_metadata_block_IDs(primary, nullptr, ids.data(), count);
    for (int i = 0; i < listed; ++i) {
        const QByteArray type = heif_image_handle_get_metadata_type(primary, ids[size_t(i)]);
        const QByteArray contentType = heif_image_handle_get_metadata_content_type(primary, ids[size_t(i)]);
        // The isEmpty tests keep the first Exif item and the first RDF/XML "mime" item when a file
        // carries several.
        if (type == "Exif" && blocks.Exif.isEmpty())
            blocks.Exif = HeifBlock(primary, ids[size_t(i)]);
        else if (type == "mime" && contentType == "application/rdf+xml" && blocks.Xmp.isEmpty())
            blocks.Xmp = HeifBlock(primary, ids[size_t(i)]);
    }
    return blocks;
}

QByteArray AvifBlock(const avifRWData& data)
{
    if (!data.data || data.size == 0 || data.size > size_t(kLargestBlock))
        return QByteArray();
    return QByteArray(reinterpret_cast<const char*>(data.data), qsizetype(data.size));
}

TMetadataBlocks AvifMetadataBlocks(const QString& path)
{
    TMetadataBlocks blocks;
    std::unique_ptr<avifDecoder, AvifDecoderDestroy> decoder(avifDecoderCreate());
    if (!decoder)
        return blocks;
    // Strict checks are off, so files that bend the spec in other ways still get their metadata
    // read.
    decoder->strictFlags = AVIF_STRICT_DISABLED;
    if (avifDecoderSetIOFile(decoder.get(), QFile::encodeName(path).constData()) != AVIF_RESULT_OK ||
        avifDecoderParse(decoder.get()) != AVIF_RESULT_OK)
        return blocks;
    // QByteArray copies the bytes, so the blocks stay valid after the decoder is destroyed on
    // return.
    blocks.Exif = AvifBlock(decoder->image->exif);
    blocks.Xmp = AvifBlock(decoder->image->xmp);
    return blocks;
}

struct BrotliDecoderFree {
    void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};

// A brotli stream unpacked, at most kLargestBlock bytes of it: a small box
// that unpacks to more is not metadata (and may be made to exhaust memory).
QByteArray Unbrotli(const QByteArray& packed)
{
    std::unique_ptr<BrotliDecoderState, BrotliDecoderFree> state(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
    if (!state)
        return QByteArray();
    QByteArray out;
    const auto* next = reinterpret_cast<const uint8_t*>(packed.constData());
    size_t available = size_t(packed.size());
    // Output drains through a 16 KiB buffer. Each call fills it as far as it can and leaves the
    // unused space in room.
    char chunk[16384];
    for (;;) {
        auto* write = reinterpret_cast<uint8_t*>(chunk);
        size_t room = sizeof chunk;
        const BrotliDecoderResult result =
            BrotliDecoderDecompressStream(state.get(), &available, &next, &room, &write, nullptr);
        out.append(chunk, qsizetype(sizeof chunk - room));
        // The size is checked after each chunk, so the bound is passed by at most one chunk. A
        // stream that unpacks to 5 MiB is dropped when the 257th chunk takes out past 4 MiB.
        if (out.size() > kLargestBlock)
            return QByteArray();
        if (result == BROTLI_DECODER_RESULT_SUCCESS)
            return out;
        // The whole box is given as input at once, so a request for more input means the stream is
        // cut short.
        if (result != BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT)
            return QByteArray();  // damaged, or the box ends early
    }
}

}  // namespace

TMetadataBlocks JxlMetadataBlocks(QIODevice& file)
{
    TMetadataBlocks blocks;
    // The container starts with its signature box; a bare codestream has no
    // metadata boxes.
    if (file.read(12) != QByteArray("\0\0\0\x0CJXL \r\n\x87\n", 12))
        return blocks;
    // Each pass reads one header at start and perhaps the box's content, then seeks to start +
    // size. The next box is therefore found the same way whether the content was read or not.
    for (int box = 0; box < kMostBoxes && !file.atEnd(); ++box) {
        const qint64 start = file.pos();
        const QByteArray header = file.read(8);
        if (header.size() < 8)
            break;
        // The size is 32-bit big-endian and counts the header itself.
        quint64 size = qFromBigEndian<quint32>(header.constData());
        QByteArray type = header.mid(4, 4);
        qint64 headerSize = 8;
        // A size of 1 means a 64-bit size follows the type, making the header 16 bytes.
        if (size == 1) {
            const QByteArray large = file.read(8);
            if (large.size() < 8)
                break;
            size = qFromBigEndian<quint64>(large.constData());
            headerSize = 16;
        } else if (size == 0) {
            size = quint64(file.size() - start);  // the last box runs to the end
        }
        // A size smaller than its own header, or one running past the file's end, stops the walk
        // and keeps what was found. A box at offset 12 with size 32 has 24 bytes of content, and
        // the next box starts at 44.
        if (size < quint64(headerSize) || size > quint64(file.size() - start))
            break;
        const qint64 content = qint64(size) - headerSize;
        // Larger boxes of these types are not read, but the seek below still steps over them.
        if ((type == "Exif" || type == "xml " || type == "brob") && content <= kLargestBlock) {
            QByteArray data = file.read(content);
            if (data.size() != content)
                break;
            if (type == "brob") {
                // A compressed box: its real type, then a brotli stream.
                type = data.left(4);
                // A brob box with any other inner type, or a damaged stream, yields an empty
                // block. That leaves the slot open for a later box.
                data = (type == "Exif" || type == "xml ") ? Unbrotli(data.mid(4)) : QByteArray();
            }
            if (type == "Exif" && blocks.Exif.isEmpty())
                blocks.Exif = data;  // a 4-byte offset, then the TIFF structure
            else if (type == "xml " && blocks.Xmp.isEmpty())
                blocks.Xmp = data;
        }
        // If the seek fails, the walk ends.
        if (!file.seek(start + qint64(size)))
            break;
    }
    return blocks;
}

std::optional<TMetadataBlocks> ReadContainerMetadataBlocks(const QString& path)
{
    switch (SniffPictureContent(path)) {
    case PictureContent::Heif: return HeifMetadataBlocks(path);
    case PictureContent::Avif: return AvifMetadataBlocks(path);
    case PictureContent::JpegXl: {
        QFile file(path);
        // A JPEG XL file that will not open gives empty blocks rather than no value, so the caller
        // does not try exiv2 on it.
        if (!file.open(QIODevice::ReadOnly))
            return TMetadataBlocks();
        return JxlMetadataBlocks(file);
    }
    default: return std::nullopt;
    }
}

}  // namespace imagesaver::picture
