#include "picture/picture_heif.h"

#include "picture/picture_abandonable.h"
#include "picture/picture_colour.h"
#include "picture/picture_file_decode.h"
#include "picture/picture_pixel_limit.h"
#include "picture/picture_reading.h"
#include "picture/picture_rgb_rows.h"
#include "picture/picture_row_sink.h"

#include <QFile>

#include <memory>

#include <libheif/heif.h>

namespace imagesaver::picture {

namespace {

// The longest side libheif accepts for any image, tile or auxiliary
// (alpha) image in the file, libheif's own default: the primary image's area
// is checked against kPicturePixelLimit, but an alpha image is decoded at
// the size it states before the reader can look at it.
constexpr int kLongestSide = 32768;

struct ContextFree {
    void operator()(heif_context* context) const { heif_context_free(context); }
};
struct HandleRelease {
    void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
};
struct ImageRelease {
    void operator()(heif_image* image) const { heif_image_release(image); }
};
struct OptionsFree {
    void operator()(heif_decoding_options* options) const { heif_decoding_options_free(options); }
};

// One decode, shared between the read and the thread that runs it, so
// whichever of them is left last frees it.
struct HeifDecodeJob : AbandonableJob {
    std::unique_ptr<heif_context, ContextFree> context;
    std::unique_ptr<heif_image_handle, HandleRelease> handle;
    std::unique_ptr<heif_image, ImageRelease> image;
    heif_colorspace colourspace = heif_colorspace_RGB;
    heif_chroma chroma = heif_chroma_interleaved_RGB;
    heif_error error{};

    void Work() override
    {
        std::unique_ptr<heif_decoding_options, OptionsFree> options(heif_decoding_options_alloc());
        heif_image* decoded = nullptr;
        error = heif_decode_image(handle.get(), &decoded, colourspace, chroma, options.get());
        image.reset(decoded);
    }
};

QString ErrorText(const heif_error& error)
{
    return error.message && *error.message ? QString::fromUtf8(error.message)
                                           : QStringLiteral("HEIF error %1.%2").arg(int(error.code)).arg(int(error.subcode));
}

PictureColour ColourOf(const heif_image_handle* handle)
{
    PictureColour colour;
    const heif_color_profile_type type = heif_image_handle_get_color_profile_type(handle);
    if (type == heif_color_profile_type_prof || type == heif_color_profile_type_rICC) {
        const std::size_t size = heif_image_handle_get_raw_color_profile_size(handle);
        if (size > 0 && size < (64u << 20)) {
            QByteArray icc(qsizetype(size), Qt::Uninitialized);
            if (heif_image_handle_get_raw_color_profile(handle, icc.data()).code == heif_error_Ok)
                colour.Icc = icc;
        }
    }
    // libheif may hand out a profile with an error too: it is freed either way.
    heif_color_profile_nclx* nclx = nullptr;
    const heif_error described = heif_image_handle_get_nclx_color_profile(handle, &nclx);
    if (described.code == heif_error_Ok && nclx) {
        colour.Primaries = int(nclx->color_primaries);
        colour.Transfer = int(nclx->transfer_characteristics);
    }
    if (nclx)
        heif_nclx_color_profile_free(nclx);
    return colour;
}

class HeifDecode : PictureFileDecode {
public:
    HeifDecode(const QString& path, const QColor& color, const std::atomic<bool>* cancelled)
        : PictureFileDecode(path, cancelled), color_(color)
    {
    }

    QImage Run(QSize fitWithin, QSize* fullSize)
    {
        auto job = std::make_shared<HeifDecodeJob>();
        job->context.reset(heif_context_alloc());
        if (!job->context)
            Fail(QStringLiteral("out of memory"));
        heif_context_set_maximum_image_size_limit(job->context.get(), kLongestSide);
        Check(heif_context_read_from_file(job->context.get(), QFile::encodeName(path_).constData(), nullptr));
        CheckCancelled();
        heif_image_handle* primary = nullptr;
        Check(heif_context_get_primary_image_handle(job->context.get(), &primary));
        job->handle.reset(primary);

        const QSize size(heif_image_handle_get_width(primary), heif_image_handle_get_height(primary));
        if (size.isEmpty())
            Fail(QStringLiteral("no picture size"));
        if (const auto tooLarge = PixelLimitFailure(size))
            Fail(*tooLarge);
        const PictureColour colour = ColourOf(primary);
        const int bits = heif_image_handle_get_luma_bits_per_pixel(primary);
        const bool wide = bits > 8 || (colour.Icc.isEmpty() && IsHdrTransfer(colour.Transfer));
        const bool alpha = heif_image_handle_has_alpha_channel(primary) != 0;
        const bool premultiplied = alpha && heif_image_handle_is_premultiplied_alpha(primary) != 0;
        if (bits > 8)
            job->chroma = alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE;
        else
            job->chroma = alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB;
        const int channels = alpha ? 4 : 3;

        WaitFor(job);
        const heif_image* image = job->image.get();
        const QSize decoded(heif_image_get_width(image, heif_channel_interleaved),
                            heif_image_get_height(image, heif_channel_interleaved));
        if (decoded.isEmpty())
            Fail(QStringLiteral("libheif decoded no pixels"));
        if (const auto tooLarge = PixelLimitFailure(decoded))
            Fail(QStringLiteral("decoded: ") + *tooLarge);
        int stride = 0;
        const uint8_t* plane = heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
        if (!plane)
            Fail(QStringLiteral("no picture in the decoded image"));

        PictureColourConverter converter(colour);
        const QSize target = ReducedReadSize(decoded, fitWithin).value_or(decoded);
        PictureRowSink sink(decoded, target);
        if (!sink.Ready())
            Fail(QStringLiteral("out of memory for %1 x %2").arg(decoded.width()).arg(decoded.height()));
        const int planeBits = bits > 8 ? heif_image_get_bits_per_pixel_range(image, heif_channel_interleaved) : 8;
        if (planeBits < 8 || planeBits > 16)
            Fail(QStringLiteral("unexpected %1 bits per sample").arg(planeBits));
        InterleavedRgb rows;
        rows.Pixels = plane;
        rows.Stride = stride;
        rows.Size = decoded;
        rows.Channels = channels;
        rows.Alpha = alpha;
        rows.Bits = planeBits;
        rows.Premultiplied = premultiplied;
        DeliverInterleavedRows(rows, wide, converter, color_, sink, [this] { CheckCancelled(); });
        job.reset();  // the decoded image is no longer needed
        QImage picture = sink.Take();
        if (picture.isNull())
            Fail(QStringLiteral("out of memory"));
        if (!wide)
            converter.Convert8BitPicture(picture);
        if (fullSize)
            *fullSize = decoded;
        return picture;
    }

private:
    void Check(const heif_error& error) const
    {
        if (error.code != heif_error_Ok)
            Fail(ErrorText(error));
    }

    void WaitFor(const std::shared_ptr<HeifDecodeJob>& job) const
    {
        RunAbandonable(job, "HEIF");
        Check(job->error);
        if (!job->image)
            Fail(QStringLiteral("nothing decoded"));
        CheckCancelled();
    }

    QColor color_;
};

}  // namespace

QImage DecodeHeifFile(const QString& path, const QColor& color, QSize fitWithin, QSize* fullSize,
                      const std::atomic<bool>* cancelled)
{
    return HeifDecode(path, color, cancelled).Run(fitWithin, fullSize);
}

}  // namespace imagesaver::picture
