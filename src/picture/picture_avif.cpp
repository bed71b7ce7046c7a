/*
 * Decodes the first image of an AVIF file with libavif into an upright picture converted by
 * PictureColourConverter. AvifDecode::Run parses the header and rejects a zero or over-limit size
 * before any pixel memory exists. It then runs the AV1 decode as an AvifDecodeJob through
 * RunAbandonable and converts the YUV planes into an 8- or 16-bit RGB(A) buffer. The
 * clean-aperture part of that buffer is streamed through a PictureRowSink, which may shrink it,
 * and rotation and mirror are applied last as Exif orientations. The job owns the decoder, so the
 * decoded planes live until the read releases the job.
 */
#include "picture/picture_avif.h"

#include "picture/picture_avif_bt2020cl.h"

#include "picture/picture_abandonable.h"
#include "picture/picture_colour.h"
#include "picture/picture_exif.h"
#include "picture/picture_file_decode.h"
#include "picture/picture_pixel_limit.h"
#include "picture/picture_decode_failure.h"
#include "picture/picture_rgb_rows.h"
#include "picture/picture_row_sink.h"
#include "platform/debug_log.h"

#include <QFile>

#include <algorithm>
#include <memory>
#include <utility>
#include <thread>

#include <avif/avif.h>

namespace imagesaver::picture {

namespace {

struct DecoderDestroy {
    void operator()(avifDecoder* decoder) const { avifDecoderDestroy(decoder); }
};

// Frees only the pixel buffer: the avifRGBImage it is given lives on the stack, so the owning
// pointer must never delete the struct itself.
struct RgbPixelsFree {
    void operator()(avifRGBImage* rgb) const { avifRGBImageFreePixels(rgb); }
};

// The AV1 decode of the first image, shared between the read and the thread
// that runs it.
struct AvifDecodeJob : AbandonableJob {
    // The job owns the decoder, so a worker left running after a cancelled read still decodes into
    // a live decoder.
    std::unique_ptr<avifDecoder, DecoderDestroy> decoder;
    // Stays an error until Work stores libavif's answer; when the read was cancelled first, Check
    // sees this error and its CheckCancelled reports the cancellation instead.
    avifResult result = AVIF_RESULT_UNKNOWN_ERROR;

    // Decodes the first frame into decoder->image, replacing the header-only image that Parse left
    // there.
    void Work() override { result = avifDecoderNextImage(decoder.get()); }
};

class AvifDecode : PictureFileDecode {
public:
    AvifDecode(const QString& path, const QColor& color, const std::atomic<bool>* cancelled, TReadHold hold)
        : PictureFileDecode(path, cancelled, std::move(hold)), color_(color)
    {
    }

    QImage Run(QSize fitWithin, QSize* fullSize)
    {
        auto job = std::make_shared<AvifDecodeJob>();
        job->decoder.reset(avifDecoderCreate());
        avifDecoder* decoder = job->decoder.get();
        if (!decoder)
            Fail(TPictureFailureKind::OutOfMemory, QStringLiteral("out of memory"));
        // hardware_concurrency may return 0, so at least one decode thread is asked for.
        decoder->maxThreads = int(std::max(1u, std::thread::hardware_concurrency()));
        // Lets libavif refuse an oversized picture during parsing, before it allocates planes.
        decoder->imageSizeLimit = uint32_t(kPicturePixelLimit);
        decoder->strictFlags = AVIF_STRICT_DISABLED;  // as viewers read files
        // Orientation comes only from the irot and imir boxes handled below.
        decoder->ignoreExif = AVIF_TRUE;
        decoder->ignoreXMP = AVIF_TRUE;
        // The decoder is passed so that libavif's diagnostic text is added to the failure reason.
        Check(avifDecoderSetIOFile(decoder, QFile::encodeName(path_).constData()), decoder);
        Check(avifDecoderParse(decoder), decoder);
        CheckCancelled();
        const avifImage* header = decoder->image;
        if (header->width == 0 || header->height == 0)
            Fail(TPictureFailureKind::Damaged, QStringLiteral("no picture size"));
        if (const auto tooLarge = PixelLimitFailure(header->width, header->height))
            Fail(TPictureFailureKind::TooLarge, *tooLarge);

        // The AV1 decode runs only after the size checks, so an oversized or sizeless file never
        // reaches it.
        RunAbandonable(job, "AVIF");
        Check(job->result, decoder);
        CheckCancelled();
        // Read again after the decode, because decoder->image now carries the planes, depth and
        // colour boxes.
        const avifImage* image = decoder->image;

        PictureColour colour;
        if (image->icc.size > 0 && image->icc.data)
            colour.Icc = QByteArray(reinterpret_cast<const char*>(image->icc.data), qsizetype(image->icc.size));
        colour.Primaries = int(image->colorPrimaries);
        colour.Transfer = int(image->transferCharacteristics);
        // A 16-bit RGB buffer is used for deep samples, or for an HDR transfer with no ICC
        // profile: a 10-bit SDR file is wide, an 8-bit PQ file without a profile is wide, and an
        // 8-bit PQ file with one is not.
        const bool wide = image->depth > 8 || (colour.Icc.isEmpty() && IsHdrTransfer(colour.Transfer));
        const bool alpha = image->alphaPlane != nullptr;

        avifRGBImage rgb;
        avifRGBImageSetDefaults(&rgb, image);
        rgb.format = alpha ? AVIF_RGB_FORMAT_RGBA : AVIF_RGB_FORMAT_RGB;
        rgb.depth = wide ? 16 : 8;
        avifRGBImageAllocatePixels(&rgb);
        // Wraps &rgb only so its pixels are freed on every exit.
        std::unique_ptr<avifRGBImage, RgbPixelsFree> pixels(&rgb);
        if (!rgb.pixels)
            Fail(TPictureFailureKind::OutOfMemory, QStringLiteral("out of memory for %1 x %2").arg(image->width).arg(image->height));
        // libavif does not convert this matrix, so the local converter writes the RGB buffer
        // instead.
        if (image->matrixCoefficients == AVIF_MATRIX_COEFFICIENTS_BT2020_CL) {
            if (!ConstantLuminanceToRgb(*image, rgb))
                Fail(TPictureFailureKind::Damaged, QStringLiteral("unsupported BT.2020 constant-luminance picture"));
        } else {
            Check(avifImageYUVToRGB(image, &rgb), decoder);
        }
        CheckCancelled();

        // The clean aperture first, then rotation, then mirror.
        QRect visible(0, 0, int(image->width), int(image->height));
        if (image->transformFlags & AVIF_TRANSFORM_CLAP) {
            avifCropRect crop{};
            avifDiagnostics diagnostics{};
            // The crop applies to the RGB picture, where any offset is
            // fine: libavif's check that it falls on whole chroma samples
            // is for cropping the YUV planes, so it is told there are none.
            if (avifCropRectConvertCleanApertureBox(&crop, &image->clap, image->width, image->height,
                                                    AVIF_PIXEL_FORMAT_YUV444, &diagnostics))
                visible = QRect(int(crop.x), int(crop.y), int(crop.width), int(crop.height)) & visible;
            else
                platform::DebugLog("picture", QStringLiteral("%1: clean aperture ignored").arg(path_));
        }
        if (visible.isEmpty())
            Fail(TPictureFailureKind::Damaged, QStringLiteral("empty clean aperture"));
        // Example: angle 3 gives index 3, which maps to Exif orientation 6.
        const int rotation = (image->transformFlags & AVIF_TRANSFORM_IROT) ? image->irot.angle % 4 : 0;
        // irot turns anticlockwise; in Exif terms 1, 8, 3, 6.
        static constexpr int kRotationOrientation[4] = {1, 8, 3, 6};
        const int turn = kRotationOrientation[rotation];
        // imir mode 0 maps to Exif 4 and any other mode to 2; 1 means no mirror.
        const int mirror = (image->transformFlags & AVIF_TRANSFORM_IMIR) ? (image->imir.mode == 0 ? 4 : 2) : 1;
        const QSize stored = visible.size();
        // The fit is worked out on the upright size and then turned back, because the sink
        // receives rows as stored and orientation is applied after it.
        const QSize upright = OrientedSize(stored, turn);
        QSize target;
        if (const std::optional<QSize> fitted = ReducedReadSize(upright, fitWithin))
            target = OrientedSize(*fitted, turn);

        const PictureColourConverter converter(colour);
        PictureRowSink sink(stored, target);
        if (!sink.Ready())
            Fail(TPictureFailureKind::OutOfMemory, QStringLiteral("out of memory for %1 x %2").arg(stored.width()).arg(stored.height()));
        // Only 8-bit rows have the sink apply the converter.
        if (!wide)
            sink.ConvertRowsWith(converter);
        const int sampleBytes = wide ? 2 : 1;
        const int channels = alpha ? 4 : 3;
        InterleavedRgb rows;
        // Starts at the clean aperture's corner: for x 10 in a 16-bit RGBA buffer, that is 10 * 4
        // * 2 = 80 bytes into row y.
        rows.Pixels = rgb.pixels + std::ptrdiff_t(rgb.rowBytes) * visible.y() +
                      std::ptrdiff_t(visible.x()) * channels * sampleBytes;
        rows.Stride = std::ptrdiff_t(rgb.rowBytes);
        rows.Size = stored;
        rows.Channels = channels;
        rows.Alpha = alpha;
        rows.Bits = wide ? 16 : 8;
        rows.NativeOrder = true;  // libavif's 16-bit samples
        DeliverInterleavedRows(rows, wide, converter, color_, sink, [this] { CheckCancelled(); });
        // The RGB buffer is freed first, then the job with the decoder's planes, before
        // orientation makes its own copies.
        pixels.reset();
        job.reset();

        QImage picture = sink.Take();
        // The turn is applied before the mirror.
        picture = ApplyExifOrientation(ApplyExifOrientation(picture, turn), mirror);
        if (picture.isNull())
            Fail(TPictureFailureKind::OutOfMemory, QStringLiteral("out of memory"));
        // This is the upright size of the clean aperture, not of the coded image.
        if (fullSize)
            *fullSize = upright;
        return picture;
    }

private:
    // A failure seen after cancellation is reported as cancellation, through CheckCancelled,
    // before any decode error.
    void Check(avifResult result, const avifDecoder* decoder) const
    {
        if (result == AVIF_RESULT_OK)
            return;
        CheckCancelled();
        QString reason = QString::fromLatin1(avifResultToString(result));
        if (decoder && decoder->diag.error[0])
            reason += QStringLiteral(": ") + QString::fromUtf8(decoder->diag.error);
        Fail(KindOf(result), reason);
    }

    // Out of memory and I/O errors get their own kinds; every other libavif result counts as a
    // damaged file.
    static TPictureFailureKind KindOf(avifResult result)
    {
        switch (result) {
        case AVIF_RESULT_OUT_OF_MEMORY:
            return TPictureFailureKind::OutOfMemory;
        case AVIF_RESULT_IO_ERROR:  // the file cannot be opened or read
            return TPictureFailureKind::CannotOpen;
        default:
            return TPictureFailureKind::Damaged;
        }
    }

    QColor color_;
};

}  // namespace

QImage DecodeAvifFile(const QString& path, const QColor& color, QSize fitWithin, QSize* fullSize,
                      const std::atomic<bool>* cancelled, const TReadHold& hold)
{
    return AvifDecode(path, color, cancelled, hold).Run(fitWithin, fullSize);
}

TReadResult DecodeAvifPicture(const TDecodeRequest& request)
{
    return GuardedDecode(request, [&] {
        TDecodedPicture read;
        read.Picture = DecodeAvifFile(request.Path, request.Background, request.FitWithin, &read.FullSize, request.Cancelled,
                                      request.Hold);
        return read;
    });
}

}  // namespace imagesaver::picture
