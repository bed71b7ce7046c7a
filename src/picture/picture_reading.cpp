#include "picture/picture_avif.h"
#include "picture/picture_bmp.h"
#include "picture/picture_cancel.h"
#include "picture/picture_canvas.h"
#include "picture/picture_chunks.h"
#include "picture/picture_content.h"
#include "picture/picture_flatten.h"
#include "picture/picture_gif.h"
#include "picture/picture_heif.h"
#include "picture/picture_jpeg.h"
#include "picture/picture_jxl.h"
#include "picture/picture_pixel_limit.h"
#include "picture/picture_png.h"
#include "picture/picture_raw.h"
#include "picture/picture_reading.h"
#include "picture/picture_row_sink.h"
#include "picture/picture_tiff.h"
#include "picture/picture_watched_file.h"
#include "picture/picture_webp.h"

#include <QFileInfo>
#include <QImageReader>

namespace imagesaver::picture {

PictureReadError::PictureReadError(const QString& path, const QString& reason)
    : std::runtime_error((path + QStringLiteral(": ") + reason).toStdString()), Path(path), Reason(reason)
{
}

namespace {

[[noreturn]] void FailCancelled(const QString& path)
{
    throw PictureReadError(path, QLatin1String(kReadCancelledReason));
}

// Qt's own guard against huge allocations. Its handlers decode 16-bit PNG
// and TIFF files at 8 bytes per pixel, so the pixel limit needs that much.
constexpr int kReaderAllocationLimitMB = int((kPicturePixelLimit * 8 + (1 << 20) - 1) / (1 << 20));

// Handlers that read lines until the end of the file, so asking past it is
// how they finish; they fail on their own when lines are missing.
bool ReadsToTheEnd(const QByteArray& format)
{
    return format == "xpm";
}

// Qt's BMP handler decodes into the picture it is given when size and format
// match, and leaves pixels that RLE codes skip, or that a short file never
// delivers, as they were. Handing it a cleared picture makes such pixels
// index 0 or black instead of leftover memory.
QImage ClearedPictureFor(QImageReader& reader, const QByteArray& format, QSize size)
{
    if (format != "bmp" || !size.isValid())
        return QImage();
    const QImage::Format pixelFormat = reader.imageFormat();
    if (pixelFormat == QImage::Format_Invalid)
        return QImage();
    QImage cleared(size, pixelFormat);
    if (!cleared.isNull())
        cleared.fill(0);
    return cleared;
}

// The generic reader chooses its format by the file's extension alone, as the
// platform's picture loader does: an extension it does not know is a failure,
// and a file whose content is not in that format fails too. MNG animations
// are not read although Qt offers them: libmng allocates whatever size a
// chunk inside the file names (a few hundred bytes asked it for 3.3 GB), and
// the show would only ever use a still frame of one.
QImage ReadWithImageReader(const QString& path, const QString& extension, const std::atomic<bool>* cancelled)
{
    const QByteArray format = extension.toLower().toLatin1();
    if (format.isEmpty() || !QImageReader::supportedImageFormats().contains(format) || format == "mng")
        throw PictureReadError(path, QStringLiteral("unknown picture file extension \"%1\"").arg(extension));
    WatchedPictureFile file(path, cancelled);
    if (!file.Open())
        throw PictureReadError(path, file.FileError());
    QImageReader reader(&file, format);
    reader.setAutoDetectImageFormat(false);
    reader.setAllocationLimit(kReaderAllocationLimitMB);
    const QSize size = reader.size();
    if (size.isValid()) {
        if (const auto tooLarge = PixelLimitFailure(size))
            throw PictureReadError(path, *tooLarge);
    }
    if (ReadCancelled(cancelled))
        FailCancelled(path);
    QImage image = ClearedPictureFor(reader, format, size);
    const bool read = reader.read(&image);
    if (ReadCancelled(cancelled))
        FailCancelled(path);
    if (!read || image.isNull())
        throw PictureReadError(path, reader.errorString());
    if (file.RanOut() && !ReadsToTheEnd(format))
        throw PictureReadError(path, QStringLiteral("the file ends early"));
    if (const auto tooLarge = PixelLimitFailure(image.size()))
        throw PictureReadError(path, *tooLarge);
    return image;
}

}  // namespace

void ReadPictureFile(QImage& target, const QString& path, const QColor& color, QSize fitWithin, QSize* fullSize,
                     const std::atomic<bool>* cancelled)
{
    if (ReadCancelled(cancelled))
        FailCancelled(path);
    const QFileInfo info(path);
    // Only plain files: reading a pipe or a device named like a picture
    // could wait for ever.
    if (!info.isFile())
        throw PictureReadError(path, info.exists() ? QStringLiteral("not a regular file") : QStringLiteral("no such file"));
    const QString extension = info.suffix().toUpper();
    QImage picture;
    QSize full;
    // HEIF and JPEG XL files are read by their content, whatever their name
    // says; a file named as one of them but holding a JPEG or PNG is read as
    // what it holds.
    const PictureContent content = SniffPictureContent(path);
    const bool heifName = extension == QLatin1String("HEIC") || extension == QLatin1String("HEIF") ||
                          extension == QLatin1String("HIF");
    const bool avifName = extension == QLatin1String("AVIF");
    const bool newFormatName = heifName || avifName || extension == QLatin1String("JXL");
    if (content == PictureContent::Avif || (avifName && content == PictureContent::Unknown)) {
        picture = DecodeAvifFile(path, color, fitWithin, &full, cancelled);
    } else if (content == PictureContent::Heif || (heifName && content == PictureContent::Unknown)) {
        picture = DecodeHeifFile(path, color, fitWithin, &full, cancelled);
    } else if (content == PictureContent::JpegXl ||
               (extension == QLatin1String("JXL") && content == PictureContent::Unknown)) {
        picture = DecodeJxlFile(path, color, fitWithin, &full, cancelled);
    } else if (IsCameraRawExtension(extension)) {
        picture = DecodeRawFile(path, fitWithin, &full, cancelled);
    } else if (extension == QLatin1String("JPG") || extension == QLatin1String("JPEG") ||
               (newFormatName && content == PictureContent::Jpeg)) {
        picture = DecodeJpegFile(path, fitWithin, &full, cancelled);
    } else if (extension == QLatin1String("PNG") || (newFormatName && content == PictureContent::Png)) {
        switch (ScanChunks(path, kPngSignature, cancelled)) {
        case TChunkScan::Cancelled: FailCancelled(path);
        case TChunkScan::RunsPast: throw PictureReadError(path, QStringLiteral("a chunk runs past the end of the file"));
        case TChunkScan::Fits: break;
        }
        picture = DecodePngFile(path, color, fitWithin, &full, cancelled);
    } else if (extension == QLatin1String("GIF")) {
        picture = ReadGifFile(path, color, fitWithin, &full, cancelled);
    } else if (extension == QLatin1String("TIF") || extension == QLatin1String("TIFF")) {
        picture = DecodeTiffFile(path, color, fitWithin, &full, cancelled);
    } else if (std::optional<QImage> bitmap; extension == QLatin1String("BMP") &&
                                             (bitmap = DecodePlainBmpFile(path, fitWithin, &full, cancelled))) {
        picture = std::move(*bitmap);
    } else if (std::optional<QImage> still; extension == QLatin1String("WEBP") &&
                                            (still = DecodeWebpFile(path, color, fitWithin, &full, cancelled))) {
        picture = std::move(*still);
    } else {
        picture = ReadWithImageReader(path, extension, cancelled);
        full = picture.size();
        const QSize target = ReducedReadSize(full, fitWithin).value_or(QSize());
        // BMP files are bitmaps already: their colour channels show as stored.
        picture = extension == QLatin1String("BMP") ? BitmapToRgb888(picture, cancelled, target)
                                                     : FlattenPicture(picture, color, cancelled, target);
    }
    if (ReadCancelled(cancelled))
        FailCancelled(path);
    if (picture.isNull())
        throw PictureReadError(path, QStringLiteral("out of memory"));
    if (!full.isValid())
        full = picture.size();
    target = picture;
    if (fullSize)
        *fullSize = full;
}

}  // namespace imagesaver::picture
