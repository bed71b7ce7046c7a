#include "picture/picture_cancel.h"
#include "picture/picture_decode_failure.h"
#include "picture/picture_flatten.h"
#include "picture/picture_image_reader.h"
#include "picture/picture_pixel_limit.h"
#include "picture/picture_row_sink.h"
#include "picture/picture_watched_file.h"

#include <QFileInfo>
#include <QImageReader>

namespace imagesaver::picture {

namespace {

[[noreturn]] void FailCancelled(const QString& path)
{
    throw PictureReadError(path, QLatin1String(kReadCancelledReason), TPictureFailureKind::Cancelled);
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
QImage ReadWithImageReader(const QString& path, const QByteArray& format, const std::atomic<bool>* cancelled)
{
    if (format.isEmpty() || !QImageReader::supportedImageFormats().contains(format) || format == "mng")
        throw PictureReadError(path,
                               QStringLiteral("unknown picture file extension \"%1\"").arg(QFileInfo(path).suffix().toUpper()),
                               TPictureFailureKind::UnknownFormat);
    WatchedPictureFile file(path, cancelled);
    if (!file.Open())
        throw PictureReadError(path, file.FileError(), TPictureFailureKind::CannotOpen);
    QImageReader reader(&file, format);
    reader.setAutoDetectImageFormat(false);
    reader.setAllocationLimit(kReaderAllocationLimitMB);
    const QSize size = reader.size();
    if (size.isValid()) {
        if (const auto tooLarge = PixelLimitFailure(size))
            throw PictureReadError(path, *tooLarge, TPictureFailureKind::TooLarge);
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
        throw PictureReadError(path, *tooLarge, TPictureFailureKind::TooLarge);
    return image;
}

}  // namespace

TDecodedPicture ReadThroughImageReader(const TDecodeRequest& request, TImageReaderPixels pixels, const QByteArray& format)
{
    QImage picture = ReadWithImageReader(request.Path, format, request.Cancelled);
    const QSize full = picture.size();
    const QSize target = ReducedReadSize(full, request.FitWithin).value_or(QSize());
    picture = pixels == TImageReaderPixels::BitmapAsStored
                  ? BitmapToRgb888(picture, request.Cancelled, target)
                  : FlattenPicture(picture, request.Background, request.Cancelled, target);
    return {std::move(picture), full};
}

TReadResult DecodeWithImageReader(const TDecodeRequest& request)
{
    const QByteArray format = QFileInfo(request.Path).suffix().toLower().toLatin1();
    return GuardedDecode(request,
                         [&] { return ReadThroughImageReader(request, TImageReaderPixels::FlattenOverBackground, format); });
}

}  // namespace imagesaver::picture
