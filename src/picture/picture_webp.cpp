/*
 * Decodes a still WebP file incrementally: libwebp is fed fixed-size pieces of the file, with
 * cancellation checked between them, and animations are passed on to the Qt image reader. The
 * first piece serves for the header and the ICC profile. libwebp then decodes straight into a
 * QImage's memory, scaled while decoding when the picture is to fit a smaller size. Opaque
 * pictures are colour-converted row by row as decoding advances; translucent ones are decoded as
 * straight RGBA, flattened over the background, and converted whole.
 */
#include "picture/picture_webp.h"

#include "picture/picture_cancel.h"
#include "picture/picture_colour.h"
#include "picture/picture_flatten.h"
#include "picture/picture_pixel_limit.h"
#include "picture/picture_decode_failure.h"
#include "picture/picture_image_reader.h"
#include "picture/picture_row_sink.h"
#include "platform/debug_log.h"

#include <QFile>

#include <algorithm>
#include <memory>
#include <vector>

#include <webp/decode.h>
#include <webp/demux.h>

namespace imagesaver::picture {

namespace {

// Bytes handed to the decoder at a time; the cancellation flag is looked at
// between them.
constexpr qint64 kPieceBytes = 256 * 1024;

// Lets unique_ptr release the incremental decoder with WebPIDelete on every return path.
struct DecoderDelete {
    void operator()(WebPIDecoder* decoder) const { WebPIDelete(decoder); }
};

TPictureFailure Failure(const QString& path, TPictureFailureKind kind, const QString& reason)
{
    return {path, kind, reason};
}

// Only libwebp's out-of-memory status is told apart; every other status counts as damaged data.
TPictureFailureKind StatusKind(VP8StatusCode status)
{
    return status == VP8_STATUS_OUT_OF_MEMORY ? TPictureFailureKind::OutOfMemory : TPictureFailureKind::Damaged;
}

QString StatusText(VP8StatusCode status)
{
    switch (status) {
    case VP8_STATUS_OUT_OF_MEMORY:
        return QStringLiteral("out of memory");
    case VP8_STATUS_INVALID_PARAM:
        return QStringLiteral("invalid decoding parameters");
    case VP8_STATUS_BITSTREAM_ERROR:
        return QStringLiteral("damaged WebP data");
    case VP8_STATUS_UNSUPPORTED_FEATURE:
        return QStringLiteral("unsupported WebP feature");
    // Both mean the data stopped before the picture was complete; the read loop ends with
    // SUSPENDED when the file runs out.
    case VP8_STATUS_NOT_ENOUGH_DATA:
    case VP8_STATUS_SUSPENDED:
        return QStringLiteral("the file ends early");
    default:
        return QStringLiteral("WebP decoding failed (%1)").arg(int(status));
    }
}

struct DemuxDelete {
    void operator()(WebPDemuxer* demuxer) const { WebPDemuxDelete(demuxer); }
};

// The ICC profile of an extended WebP file, which stands before the picture
// data, so in the first piece of the file unless it is huge.
QByteArray IccProfileOf(const uint8_t* data, std::size_t size, const QString& path)
{
    const WebPData bytes{data, size};
    WebPDemuxState state = WEBP_DEMUX_PARSING_HEADER;
    // Parses only the bytes given, so the header flags can be read before the rest of the file is.
    std::unique_ptr<WebPDemuxer, DemuxDelete> demuxer(WebPDemuxPartial(&bytes, &state));
    // With no demuxer or no ICC flag, the profile stays empty and the picture is taken as sRGB.
    if (!demuxer || !(WebPDemuxGetI(demuxer.get(), WEBP_FF_FORMAT_FLAGS) & ICCP_FLAG))
        return QByteArray();
    WebPChunkIterator chunk;
    // The profile chunk may lie past the first piece; the picture is then shown without it, and
    // the log names how many bytes were searched.
    if (!WebPDemuxGetChunk(demuxer.get(), "ICCP", 1, &chunk)) {
        platform::DebugLog("picture", QStringLiteral("%1: colour profile not within the first %2 bytes, shown as sRGB")
                                          .arg(path)
                                          .arg(size));
        return QByteArray();
    }
    // Copied before the iterator is released, so the profile does not depend on the iterator or on
    // the piece buffer afterwards.
    QByteArray icc(reinterpret_cast<const char*>(chunk.chunk.bytes), qsizetype(chunk.chunk.size));
    WebPDemuxReleaseChunkIterator(&chunk);
    return icc;
}

// A still picture, read by libwebp as the file's pieces come, or nothing
// for an animation. Every check here is the reader's own, so its failures
// are values.
std::optional<TReadResult> ReadStillWebp(const TDecodeRequest& request)
{
    const QString& path = request.Path;
    const QColor& color = request.Background;
    const std::atomic<bool>* cancelled = request.Cancelled;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Failure(path, TPictureFailureKind::CannotOpen, file.errorString());
    std::vector<uint8_t> piece(static_cast<std::size_t>(kPieceBytes));
    // One piece of up to 256 KiB; a shorter file arrives whole here, and got is then its length.
    qint64 got = file.read(reinterpret_cast<char*>(piece.data()), kPieceBytes);
    if (got < 0)
        return Failure(path, TPictureFailureKind::Damaged, file.errorString());

    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config))
        return Failure(path, TPictureFailureKind::Damaged, QStringLiteral("libwebp version mismatch"));
    // Features come from the first piece alone; a header cut off within it gives a not-enough-data
    // status and fails as the file ending early.
    const VP8StatusCode headers = WebPGetFeatures(piece.data(), std::size_t(got), &config.input);
    if (headers != VP8_STATUS_OK)
        return Failure(path, StatusKind(headers), StatusText(headers));
    // Returning nothing sends the caller to the Qt image reader for animations.
    if (config.input.has_animation)
        return std::nullopt;
    PictureColour colour;
    colour.Icc = IccProfileOf(piece.data(), std::size_t(got), path);
    const QSize size(config.input.width, config.input.height);
    if (size.isEmpty())
        return Failure(path, TPictureFailureKind::Damaged, QStringLiteral("no picture size"));
    if (const auto tooLarge = PixelLimitFailure(size))
        return Failure(path, TPictureFailureKind::TooLarge, *tooLarge);

    // Without a reduction the target is the stored size; otherwise libwebp scales to the size
    // ReducedReadSize gives while decoding, so the full-size pixels are never held.
    const QSize target = ReducedReadSize(size, request.FitWithin).value_or(size);
    if (target != size) {
        config.options.use_scaling = 1;
        config.options.scaled_width = target.width();
        config.options.scaled_height = target.height();
    }
    // Straight into the picture: RGB when opaque, else RGBA (not
    // premultiplied, as Qt's reader decodes) flattened afterwards.
    const bool alpha = config.input.has_alpha;
    QImage decoded(target, alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    if (decoded.isNull())
        return Failure(path, TPictureFailureKind::OutOfMemory,
                       QStringLiteral("out of memory for %1 x %2").arg(target.width()).arg(target.height()));
    // The decoder writes into decoded's own memory with Qt's row stride, so no copy follows; the
    // buffer size lets libwebp check that the output fits.
    config.output.colorspace = alpha ? MODE_RGBA : MODE_RGB;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = decoded.bits();
    config.output.u.RGBA.stride = int(decoded.bytesPerLine());
    config.output.u.RGBA.size = std::size_t(decoded.sizeInBytes());

    // Created with no data; every piece goes in through WebPIAppend below.
    std::unique_ptr<WebPIDecoder, DecoderDelete> decoder(WebPIDecode(nullptr, 0, &config));
    if (!decoder)
        return Failure(path, TPictureFailureKind::OutOfMemory, QStringLiteral("out of memory"));
    // An opaque picture's rows are converted to sRGB as each piece of the
    // file completes them, while they are still in the processor's cache; a
    // translucent one's after it is laid over `color`, which black and white
    // backgrounds come through unchanged.
    const PictureColourConverter converter(colour);
    // Translucent pictures skip row conversion here because they are converted only after
    // flattening.
    const bool convertRows = !alpha && !converter.IsIdentityFor8Bit();
    int converted = 0;
    // converted persists across calls, so each row is converted exactly once, and done is clamped
    // to the height.
    auto convertRowsDone = [&](int done) {
        for (; converted < std::min(done, decoded.height()); ++converted)
            converter.Convert8BitRow(decoded.scanLine(converted), decoded.width());
    };
    // Starts as SUSPENDED so that leaving the loop without a final status fails as the file ending
    // early.
    VP8StatusCode status = VP8_STATUS_SUSPENDED;
    while (got > 0) {
        if (ReadCancelled(cancelled))
            return Failure(path, TPictureFailureKind::Cancelled, QLatin1String(kReadCancelledReason));
        status = WebPIAppend(decoder.get(), piece.data(), std::size_t(got));
        // WebPIDecGetRGB reports how many rows are decoded so far; only those are converted, while
        // libwebp goes on writing later rows.
        if (convertRows && status == VP8_STATUS_SUSPENDED) {
            int done = 0;
            if (WebPIDecGetRGB(decoder.get(), &done, nullptr, nullptr, nullptr))
                convertRowsDone(done);
        }
        // OK ends the loop on success and any status other than SUSPENDED ends it on failure; a
        // zero-byte read ends it with the status still SUSPENDED.
        if (status != VP8_STATUS_SUSPENDED)
            break;
        got = file.read(reinterpret_cast<char*>(piece.data()), kPieceBytes);
        if (got < 0)
            return Failure(path, TPictureFailureKind::Damaged, file.errorString());
    }
    if (status != VP8_STATUS_OK)
        return Failure(path, StatusKind(status), StatusText(status));
    if (ReadCancelled(cancelled))
        return Failure(path, TPictureFailureKind::Cancelled, QLatin1String(kReadCancelledReason));

    // Converts the rows finished by the last append, which the loop did not reach.
    if (convertRows)
        convertRowsDone(decoded.height());
    // FlattenPicture gives a null picture on failure, including cancellation, which the check
    // below tells apart by the flag.
    QImage picture = alpha ? FlattenPicture(decoded, color, cancelled) : std::move(decoded);
    if (picture.isNull())
        return Failure(path, TPictureFailureKind::OutOfMemory,
                       ReadCancelled(cancelled) ? QLatin1String(kReadCancelledReason) : QStringLiteral("out of memory"));
    if (alpha)
        converter.Convert8BitPicture(picture);
    // The full size reported is the stored size, not the scaled target.
    return TDecodedPicture{std::move(picture), size};
}

}  // namespace

TReadResult DecodeWebpPicture(const TDecodeRequest& request)
{
    // A still picture's result is final whether it succeeded or failed; only an animation falls
    // through to the Qt reader, flattened over the background.
    return GuardedDecode(request, [&]() -> TReadResult {
        if (std::optional<TReadResult> still = ReadStillWebp(request))
            return *std::move(still);
        return ReadThroughImageReader(request, TImageReaderPixels::FlattenOverBackground, "webp");
    });
}

}  // namespace imagesaver::picture
