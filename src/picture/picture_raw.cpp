/*
 * Decodes camera raw files through LibRaw into an upright RGB picture. RawDecode opens the file,
 * refuses one with no size or an oversized sensor, then tries the embedded preview, which
 * CheckedLibRaw's PreviewHazard must pass before LibRaw touches it, and falls back to a half-size
 * decode of the sensor data. Both paths copy tightly packed RGB rows through a PictureRowSink that
 * shrinks them to the fitted size, and then apply the orientation. Failures are raised through
 * PictureFileDecode's Fail and CheckCancelled, and DecodeRawPicture runs it all inside
 * GuardedDecode to get a TReadResult.
 */
#include "picture/picture_raw.h"

#include "picture/picture_cancel.h"
#include "picture/picture_exif.h"
#include "picture/picture_file_decode.h"
#include "picture/picture_fitting.h"
#include "picture/picture_jpeg.h"
#include "picture/picture_pixel_limit.h"
#include "picture/picture_decode_failure.h"
#include "picture/picture_row_sink.h"
#include "platform/debug_log.h"

#include <QFile>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

#include <libraw/libraw.h>

namespace imagesaver::picture {

namespace {

// Deleter for the picture from dcraw_make_mem_image, which must go back through LibRaw's
// dcraw_clear_mem rather than free or delete.
struct ProcessedImageFree {
    void operator()(libraw_processed_image_t* image) const { LibRaw::dcraw_clear_mem(image); }
};

// LibRaw's flip (dcraw's bits: 1 mirror left-right, 2 mirror top-bottom,
// 4 transpose) as an Exif orientation.
int ExifOrientationOfFlip(int flip)
{
    // Indexed by flip; for example flip 3 (both mirrors) gives orientation 3, a half turn, and any
    // flip outside 0 to 7 is taken as upright.
    static constexpr int kOrientation[8] = {1, 2, 4, 3, 5, 8, 6, 7};
    return flip >= 0 && flip < 8 ? kOrientation[flip] : 1;
}

// LibRaw calls this during long steps; a non-zero return makes it stop the step, which Check then
// reports as a cancel because it looks at the flag first.
int OnProgress(void* data, LibRaw_progress, int, int)
{
    return ReadCancelled(static_cast<const std::atomic<bool>*>(data)) ? 1 : 0;
}

// Only logs: LibRaw carries on after a data error, so the decode is not stopped here.
void OnDataError(void*, const char*, const int offset)
{
    platform::DebugLog("picture", QStringLiteral("LibRaw: damaged data at offset %1").arg(offset));
}

// LibRaw with a look at how it is about to read the embedded preview.
// LibRaw 0.20 reads several preview layouts with lengths it never compares
// with the buffers it allocates: a "layer" preview (compression 0) reads its
// stated length once per colour into a buffer sized by its pixels, a bitmap
// shorter than its pixels is gathered from strips whose sizes are not summed
// against the buffer, and Kodak's, Rollei's and 16-bit previews have loaders
// of their own. Any picture folder can carry such a file, so only the two
// layouts it reads safely are let through: a JPEG, and an 8-bit bitmap read
// in one piece, each lying inside the file.
class CheckedLibRaw : public LibRaw {
public:
    CheckedLibRaw() : LibRaw(LIBRAW_OPTIONS_NONE) {}

    // Why the preview must not be unpacked; nothing when it may.
    std::optional<QString> PreviewHazard()
    {
        // Reads LibRaw's state as left by open_file, so this must run after open_file and before
        // unpack_thumb, the call that does the reading.
        const libraw_internal_data_t& internal = *get_internal_data_pointer();
        if (!internal.internal_data.input)
            return QStringLiteral("the file is closed");
        const qint64 fileSize = internal.internal_data.input->size();
        const qint64 offset = internal.internal_data.toffset;
        const qint64 length = imgdata.thumbnail.tlength;
        if (offset <= 0)
            return QStringLiteral("none in the file");
        // A preview stored as raw sensor data goes through LibRaw's own loaders, none of the two
        // layouts below.
        if (thumb_load_raw)
            return QStringLiteral("a preview LibRaw decodes as sensor data");
        // The layout is known by which of LibRaw's writers the file chose.
        if (write_thumb == &CheckedLibRaw::jpeg_thumb)
            return Within(offset, length, fileSize);
        if (write_thumb == &CheckedLibRaw::ppm_thumb) {
            const unsigned misc = internal.unpacker_data.thumb_misc;
            const qint64 pixels = qint64(imgdata.thumbnail.twidth) * imgdata.thumbnail.theight;
            // The low five bits of thumb_misc are the bits per sample and the next three the
            // samples per pixel; 640 x 480 with 3 samples of 8 bits needs 921600 bytes.
            const qint64 bytes = pixels * (misc >> 5 & 7);
            // A bit count of 16 or more gives a quotient over 1 and is refused; zero samples or
            // zero pixels give no bytes and are refused too.
            if ((misc & 31) / 8 > 1 || bytes <= 0)
                return QStringLiteral("a bitmap preview of %1 bits per sample").arg(misc & 31);
            if (length != 0 && length < bytes)
                return QStringLiteral("a bitmap preview shorter than its pixels");
            // A stated length of zero means the computed byte count is what will be read.
            return Within(offset, length != 0 ? length : bytes, fileSize);
        }
        return QStringLiteral("a preview layout LibRaw reads unchecked");
    }

private:
    static std::optional<QString> Within(qint64 offset, qint64 length, qint64 fileSize)
    {
        // Written as offset <= fileSize - length so the sum cannot overflow: in a file of 1000
        // bytes, 400 bytes at 600 pass and at 601 fail.
        if (offset > 0 && length > 0 && length <= fileSize && offset <= fileSize - length)
            return std::nullopt;
        return QStringLiteral("a preview of %1 bytes at %2 outside the file of %3").arg(length).arg(offset).arg(fileSize);
    }
};

class RawDecode : PictureFileDecode {
public:
    RawDecode(const QString& path, const std::atomic<bool>* cancelled) : PictureFileDecode(path, cancelled) {}

    QImage Run(QSize fitWithin, QSize* fullSize)
    {
        // LibRaw's state runs to hundreds of kilobytes: never on the stack.
        raw_ = std::make_unique<CheckedLibRaw>();
        // LibRaw's callback takes a plain void pointer; OnProgress only reads the flag through it.
        raw_->set_progress_handler(OnProgress, const_cast<std::atomic<bool>*>(cancelled_));
        raw_->set_dataerror_handler(OnDataError, nullptr);
        Check(raw_->open_file(QFile::encodeName(path_).constData()));
        CheckCancelled();
        const libraw_image_sizes_t& sizes = raw_->imgdata.sizes;
        if (sizes.width == 0 || sizes.height == 0 || sizes.raw_width == 0 || sizes.raw_height == 0)
            Fail(TPictureFailureKind::Damaged, QStringLiteral("no picture size"));
        // Sensors up to four times kPicturePixelLimit are allowed, since a half-size decode halves
        // each side; the decoded picture is held to the limit itself further on.
        if (quint64(sizes.raw_width) * sizes.raw_height > 4 * quint64(kPicturePixelLimit))
            Fail(TPictureFailureKind::TooLarge, QStringLiteral("a sensor of %1 x %2 exceeds the limit").arg(sizes.raw_width).arg(sizes.raw_height));
        const int orientation = ExifOrientationOfFlip(sizes.flip);
        // A preview is preferred, as it needs no processing of the sensor data; anything short of
        // a usable one falls through to the sensor.
        if (std::optional<QImage> preview = ReadPreview(fitWithin, orientation, fullSize))
            return std::move(*preview);
        return ReadHalfSize(fitWithin, fullSize);
    }

private:
    void Check(int code) const
    {
        if (code == LIBRAW_SUCCESS)
            return;
        // Looking at the flag first turns an abort asked for by OnProgress into a cancel rather
        // than a LibRaw error.
        CheckCancelled();
        Fail(KindOf(code), QStringLiteral("LibRaw: %1").arg(QString::fromLatin1(libraw_strerror(code))));
    }

    static TPictureFailureKind KindOf(int code)
    {
        switch (code) {
        case LIBRAW_UNSUFFICIENT_MEMORY:
            return TPictureFailureKind::OutOfMemory;
        case LIBRAW_IO_ERROR:  // the file cannot be opened or read
            return TPictureFailureKind::CannotOpen;
        default:
            return TPictureFailureKind::Damaged;
        }
    }

    // Whether a preview of `preview` (as stored) is large enough: as large
    // as the picture will be shown, or half the sensor's size.
    bool PreviewLargeEnough(QSize preview, QSize fitWithin) const
    {
        const libraw_image_sizes_t& sizes = raw_->imgdata.sizes;
        const QSize sensor(sizes.width, sizes.height);
        // Compares the longer sides with each other and the shorter with each other, so a preview
        // stored turned a quarter still counts.
        auto covers = [&](QSize needed) {
            return std::max(preview.width(), preview.height()) >= std::max(needed.width(), needed.height()) &&
                   std::min(preview.width(), preview.height()) >= std::min(needed.width(), needed.height());
        };
        if (covers(sensor / 2))
            return true;
        // A 1600 x 1067 preview of a 6000 x 4000 sensor fails the half-sensor test (3000 x 2000)
        // and passes only when the size fitted to the screen is no larger.
        return !fitWithin.isEmpty() && covers(FittedPictureSize(sensor, fitWithin, false).value_or(sensor));
    }

    std::optional<QImage> ReadPreview(QSize fitWithin, int orientation, QSize* fullSize)
    {
        // Refused layouts are never unpacked, as unpacking them is where LibRaw would read out of
        // bounds.
        if (const std::optional<QString> hazard = raw_->PreviewHazard()) {
            platform::DebugLog("picture", QStringLiteral("%1: embedded preview not read (%2)").arg(path_, *hazard));
            return std::nullopt;
        }
        const int unpacked = raw_->unpack_thumb();
        CheckCancelled();
        if (unpacked != LIBRAW_SUCCESS) {
            platform::DebugLog("picture", QStringLiteral("%1: no embedded preview (%2)")
                                    .arg(path_, QString::fromLatin1(libraw_strerror(unpacked))));
            return std::nullopt;
        }
        const libraw_thumbnail_t& thumb = raw_->imgdata.thumbnail;
        const QSize stored(thumb.twidth, thumb.theight);
        if (!thumb.thumb || thumb.tlength == 0)
            return std::nullopt;
        // Sizes from the header rule out a small preview before decoding it; a size of zero defers
        // the test until after the decode.
        if (stored.isValid() && !stored.isEmpty() && !PreviewLargeEnough(stored, fitWithin)) {
            platform::DebugLog("picture", QStringLiteral("%1: embedded preview of %2 x %3 too small")
                                    .arg(path_).arg(stored.width()).arg(stored.height()));
            return std::nullopt;
        }
        if (thumb.tformat == LIBRAW_THUMBNAIL_JPEG) {
            // The orientation goes to the JPEG decoder, which returns the preview already upright
            // and fitted.
            TReadResult read = DecodeJpegData(path_, reinterpret_cast<const unsigned char*>(thumb.thumb),
                                              std::size_t(thumb.tlength), orientation, fitWithin, cancelled_);
            if (!read) {
                CheckCancelled();
                platform::DebugLog("picture", QStringLiteral("%1: embedded preview not readable (%2)")
                                                  .arg(path_, read.Failure().Reason));
                return std::nullopt;
            }
            const QSize full = read->FullSize;
            QImage picture = (*std::move(read)).Picture;
            // Checked again with the decoded size, which the header may not have stated.
            if (!PreviewLargeEnough(full, fitWithin))
                return std::nullopt;
            if (fullSize)
                *fullSize = full;
            return picture;
        }
        // Only a three-colour bitmap whose buffer holds all its rows is copied; the product is
        // taken in 64 bits.
        if (thumb.tformat == LIBRAW_THUMBNAIL_BITMAP && thumb.tcolors == 3 && !stored.isEmpty() &&
            quint64(thumb.tlength) >= quint64(stored.width()) * stored.height() * 3) {
            // The shown size is the stored one turned by the orientation, as ShrinkRows turns the
            // picture only after shrinking.
            const QSize full = OrientedSize(stored, orientation);
            QImage picture = ShrinkRows(reinterpret_cast<const uchar*>(thumb.thumb), stored, full, orientation,
                                        fitWithin);
            if (fullSize)
                *fullSize = full;
            return picture;
        }
        return std::nullopt;
    }

    QImage ReadHalfSize(QSize fitWithin, QSize* fullSize)
    {
        libraw_output_params_t& params = raw_->imgdata.params;
        // Half size skips demosaicing and halves each side; camera white balance, sRGB output and
        // 8 bits give the RGB888 rows ShrinkRows expects.
        params.half_size = 1;
        params.use_camera_wb = 1;
        params.output_color = 1;  // sRGB
        params.output_bps = 8;
        Check(raw_->unpack());
        CheckCancelled();
        Check(raw_->dcraw_process());
        CheckCancelled();
        int code = LIBRAW_SUCCESS;
        std::unique_ptr<libraw_processed_image_t, ProcessedImageFree> image(raw_->dcraw_make_mem_image(&code));
        Check(code);
        if (!image || image->type != LIBRAW_IMAGE_BITMAP || image->colors != 3 || image->bits != 8)
            Fail(TPictureFailureKind::Damaged, QStringLiteral("LibRaw gave no 8-bit RGB picture"));
        const QSize size(image->width, image->height);
        if (size.isEmpty() || PixelLimitFailure(size) ||
            quint64(image->data_size) < quint64(size.width()) * size.height() * 3)
            Fail(TPictureFailureKind::Damaged, QStringLiteral("LibRaw gave a picture of %1 x %2").arg(size.width()).arg(size.height()));
        // Frees the sensor data before the sink allocates, lowering peak memory; the processed
        // picture is a separate buffer owned by `image`.
        raw_->recycle();  // the sensor data is no longer needed
        // LibRaw has turned the picture upright already.
        QImage picture = ShrinkRows(image->data, size, size, 1, fitWithin);
        if (fullSize)
            *fullSize = size;
        return picture;
    }

    // Tightly packed RGB rows of `stored` through a row sink, shrunk to fit
    // and turned upright afterwards.
    QImage ShrinkRows(const uchar* rgb, QSize stored, QSize full, int orientation, QSize fitWithin) const
    {
        // The fitted size is worked out for the upright picture, then turned back to the stored
        // layout, since rows arrive as stored.
        QSize target;
        if (const std::optional<QSize> fitted = ReducedReadSize(full, fitWithin))
            target = OrientedSize(*fitted, orientation);
        PictureRowSink sink(stored, target);
        if (!sink.Ready())
            Fail(TPictureFailureKind::OutOfMemory, QStringLiteral("out of memory for %1 x %2").arg(stored.width()).arg(stored.height()));
        const std::size_t rowBytes = std::size_t(stored.width()) * 3;
        for (int y = 0; y < stored.height(); ++y) {
            // Cancellation is looked at every 64 rows, not on each one.
            if ((y & 63) == 0)
                CheckCancelled();
            std::memcpy(sink.NextRow(), rgb + rowBytes * std::size_t(y), rowBytes);
            sink.Commit();
        }
        // Turning after shrinking rotates only the smaller, fitted picture.
        QImage upright = ApplyExifOrientation(sink.Take(), orientation);
        if (upright.isNull())
            Fail(TPictureFailureKind::OutOfMemory, QStringLiteral("out of memory"));
        return upright;
    }

    std::unique_ptr<CheckedLibRaw> raw_;
};

}  // namespace

QImage DecodeRawFile(const QString& path, QSize fitWithin, QSize* fullSize, const std::atomic<bool>* cancelled)
{
    return RawDecode(path, cancelled).Run(fitWithin, fullSize);
}

TReadResult DecodeRawPicture(const TDecodeRequest& request)
{
    // GuardedDecode turns a failure raised anywhere in the decode into the returned TReadResult.
    return GuardedDecode(request, [&] {
        TDecodedPicture read;
        read.Picture = DecodeRawFile(request.Path, request.FitWithin, &read.FullSize, request.Cancelled);
        return read;
    });
}

}  // namespace imagesaver::picture
