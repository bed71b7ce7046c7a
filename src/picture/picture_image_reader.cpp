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
// the show would only ever use a still frame of one. Qt's reader reports
// its failures as values, so this reader's are values too.
TReadResult ReadWithImageReader(const QString& path, const QByteArray& format, const std::atomic<bool>* cancelled)
{
    const auto fail = [&](TPictureFailureKind kind, const QString& reason) { return TPictureFailure{path, kind, reason}; };
    const auto cancelledFailure = [&] { return fail(TPictureFailureKind::Cancelled, QLatin1String(kReadCancelledReason)); };
    if (format.isEmpty() || !QImageReader::supportedImageFormats().contains(format) || format == "mng")
        return fail(TPictureFailureKind::UnknownFormat,
                    QStringLiteral("unknown picture file extension \"%1\"").arg(QFileInfo(path).suffix().toUpper()));
    WatchedPictureFile file(path, cancelled);
    if (!file.Open())
        return fail(TPictureFailureKind::CannotOpen, file.FileError());
    QImageReader reader(&file, format);
    reader.setAutoDetectImageFormat(false);
    reader.setAllocationLimit(kReaderAllocationLimitMB);
    const QSize size = reader.size();
    if (size.isValid()) {
        if (const auto tooLarge = PixelLimitFailure(size))
            return fail(TPictureFailureKind::TooLarge, *tooLarge);
    }
    if (ReadCancelled(cancelled))
        return cancelledFailure();
    QImage image = ClearedPictureFor(reader, format, size);
    const bool read = reader.read(&image);
    if (ReadCancelled(cancelled))
        return cancelledFailure();
    if (!read || image.isNull())
        return fail(TPictureFailureKind::Damaged, reader.errorString());
    if (file.RanOut() && !ReadsToTheEnd(format))
        return fail(TPictureFailureKind::Damaged, QStringLiteral("the file ends early"));
    if (const auto tooLarge = PixelLimitFailure(image.size()))
        return fail(TPictureFailureKind::TooLarge, *tooLarge);
    const QSize full = image.size();
    return TDecodedPicture{std::move(image), full};
}

}  // namespace

TReadResult ReadThroughImageReader(const TDecodeRequest& request, TImageReaderPixels pixels, const QByteArray& format)
{
    TReadResult read = ReadWithImageReader(request.Path, format, request.Cancelled);
    if (!read)
        return read;
    TDecodedPicture picture = *std::move(read);
    const QSize target = ReducedReadSize(picture.FullSize, request.FitWithin).value_or(QSize());
    picture.Picture = pixels == TImageReaderPixels::BitmapAsStored
                          ? BitmapToRgb888(picture.Picture, request.Cancelled, target)
                          : FlattenPicture(picture.Picture, request.Background, request.Cancelled, target);
    return picture;
}

TReadResult DecodeWithImageReader(const TDecodeRequest& request)
{
    const QByteArray format = QFileInfo(request.Path).suffix().toLower().toLatin1();
    return GuardedDecode(request,
                         [&] { return ReadThroughImageReader(request, TImageReaderPixels::FlattenOverBackground, format); });
}

}  // namespace imagesaver::picture
