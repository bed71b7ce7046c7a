#include "picture/picture_jxl.h"

#include "picture/picture_cancel.h"
#include "picture/picture_colour.h"
#include "picture/picture_file_decode.h"
#include "picture/picture_flatten.h"
#include "picture/picture_pixel_limit.h"
#include "picture/picture_reading.h"
#include "picture/picture_resample.h"
#include "picture/picture_row_sink.h"

#include <QFile>

#include <cstring>
#include <memory>
#include <vector>

#include <jxl/decode.h>
#include <jxl/thread_parallel_runner.h>

namespace imagesaver::picture {

namespace {

// Bytes read from the file and handed to the decoder at a time.
constexpr qint64 kPieceBytes = 512 * 1024;

struct DecoderDestroy {
    void operator()(JxlDecoder* decoder) const { JxlDecoderDestroy(decoder); }
};
struct RunnerDestroy {
    void operator()(void* runner) const { JxlThreadParallelRunnerDestroy(runner); }
};

// libjxl's thread pool, refusing further work once the read is cancelled:
// the decoder then stops with an error at its next batch.
struct CancellableRunner {
    std::unique_ptr<void, RunnerDestroy> pool;
    const std::atomic<bool>* cancelled = nullptr;

    static JxlParallelRetCode Run(void* opaque, void* jpegxl, JxlParallelRunInit init, JxlParallelRunFunction func,
                                  uint32_t start, uint32_t end)
    {
        auto* self = static_cast<CancellableRunner*>(opaque);
        if (ReadCancelled(self->cancelled))
            return -1;
        return JxlThreadParallelRunner(self->pool.get(), jpegxl, init, func, start, end);
    }
};

bool IsSrgb(const JxlColorEncoding& e)
{
    return e.color_space == JXL_COLOR_SPACE_RGB && e.white_point == JXL_WHITE_POINT_D65 &&
           e.primaries == JXL_PRIMARIES_SRGB && e.transfer_function == JXL_TRANSFER_FUNCTION_SRGB;
}

class JxlDecode : PictureFileDecode {
public:
    JxlDecode(const QString& path, const QColor& color, const std::atomic<bool>* cancelled)
        : PictureFileDecode(path, cancelled), color_(color)
    {
    }

    QImage Run(QSize fitWithin, QSize* fullSize)
    {
        QFile file(path_);
        if (!file.open(QIODevice::ReadOnly))
            Fail(file.errorString());
        std::unique_ptr<JxlDecoder, DecoderDestroy> decoder(JxlDecoderCreate(nullptr));
        runner_.pool.reset(JxlThreadParallelRunnerCreate(nullptr, JxlThreadParallelRunnerDefaultNumWorkerThreads()));
        runner_.cancelled = cancelled_;
        if (!decoder || !runner_.pool)
            Fail(QStringLiteral("out of memory"));
        JxlDecoder* dec = decoder.get();
        if (JxlDecoderSubscribeEvents(dec, JXL_DEC_BASIC_INFO | JXL_DEC_COLOR_ENCODING | JXL_DEC_FULL_IMAGE) !=
                JXL_DEC_SUCCESS ||
            JxlDecoderSetParallelRunner(dec, &CancellableRunner::Run, &runner_) != JXL_DEC_SUCCESS)
            Fail(QStringLiteral("libjxl refused its settings"));

        std::vector<uint8_t> input;
        bool atEnd = false;
        auto readMore = [&] {
            const std::size_t kept = JxlDecoderReleaseInput(dec);
            if (kept > input.size())
                Fail(QStringLiteral("libjxl kept more input than it had"));
            input.erase(input.begin(), input.end() - qsizetype(kept));
            const std::size_t had = input.size();
            input.resize(had + std::size_t(kPieceBytes));
            const qint64 got = file.read(reinterpret_cast<char*>(input.data() + had), kPieceBytes);
            if (got < 0)
                Fail(file.errorString());
            input.resize(had + std::size_t(got));
            atEnd = got < kPieceBytes;
            JxlDecoderSetInput(dec, input.data(), input.size());
            if (atEnd)
                JxlDecoderCloseInput(dec);
        };
        readMore();

        for (;;) {
            CheckCancelled();
            const JxlDecoderStatus status = JxlDecoderProcessInput(dec);
            switch (status) {
            case JXL_DEC_ERROR:
                CheckCancelled();
                Fail(QStringLiteral("damaged JPEG XL data"));
            case JXL_DEC_NEED_MORE_INPUT:
                if (atEnd)
                    Fail(QStringLiteral("the file ends early"));
                readMore();
                break;
            case JXL_DEC_BASIC_INFO:
                OnBasicInfo(dec);
                break;
            case JXL_DEC_COLOR_ENCODING:
                OnColourEncoding(dec);
                break;
            case JXL_DEC_NEED_IMAGE_OUT_BUFFER:
                OnNeedOutput(dec);
                break;
            case JXL_DEC_FULL_IMAGE:
                // The first frame is the picture; the rest of an animation
                // is never decoded.
                return Finish(fitWithin, fullSize);
            case JXL_DEC_SUCCESS:
                Fail(QStringLiteral("no picture in the file"));
            default:
                Fail(QStringLiteral("unexpected decoder state %1").arg(int(status)));
            }
        }
    }

private:
    void OnBasicInfo(JxlDecoder* dec)
    {
        JxlBasicInfo info;
        if (JxlDecoderGetBasicInfo(dec, &info) != JXL_DEC_SUCCESS)
            Fail(QStringLiteral("damaged JPEG XL header"));
        if (info.xsize == 0 || info.ysize == 0)
            Fail(QStringLiteral("no picture size"));
        if (const auto tooLarge = PixelLimitFailure(info.xsize, info.ysize))
            Fail(*tooLarge);
        // The decoder turns the picture upright; its header gives the size
        // as stored.
        const bool swapped = info.orientation >= JXL_ORIENT_TRANSPOSE;
        size_ = swapped ? QSize(int(info.ysize), int(info.xsize)) : QSize(int(info.xsize), int(info.ysize));
        bits_ = int(info.bits_per_sample);
        xyb_ = !info.uses_original_profile;
        alpha_ = info.alpha_bits > 0;
        premultiplied_ = alpha_ && info.alpha_premultiplied;
    }

    void OnColourEncoding(JxlDecoder* dec)
    {
        JxlColorEncoding original{};
        const bool described = JxlDecoderGetColorAsEncodedProfile(dec, nullptr, JXL_COLOR_PROFILE_TARGET_ORIGINAL,
                                                                  &original) == JXL_DEC_SUCCESS;
        const bool hdr = described && IsHdrTransfer(int(original.transfer_function));
        // XYB pictures can be had in any colour space: sRGB, unless they are
        // HDR, whose light levels are tone-mapped here.
        if (xyb_ && !hdr) {
            JxlColorEncoding srgb{};
            srgb.color_space = JXL_COLOR_SPACE_RGB;
            srgb.white_point = JXL_WHITE_POINT_D65;
            srgb.primaries = JXL_PRIMARIES_SRGB;
            srgb.transfer_function = JXL_TRANSFER_FUNCTION_SRGB;
            srgb.rendering_intent = JXL_RENDERING_INTENT_PERCEPTUAL;
            JxlDecoderSetPreferredColorProfile(dec, &srgb);
        }
        JxlColorEncoding data{};
        const bool encoded =
            JxlDecoderGetColorAsEncodedProfile(dec, nullptr, JXL_COLOR_PROFILE_TARGET_DATA, &data) == JXL_DEC_SUCCESS;
        if (encoded && IsSrgb(data))
            return;
        PictureColour colour;
        if (encoded && IsHdrTransfer(int(data.transfer_function)) && data.white_point == JXL_WHITE_POINT_D65 &&
            (data.primaries == JXL_PRIMARIES_SRGB || data.primaries == JXL_PRIMARIES_2100 ||
             data.primaries == JXL_PRIMARIES_P3)) {
            colour.Primaries = data.primaries == JXL_PRIMARIES_P3 ? 12 : int(data.primaries);
            colour.Transfer = int(data.transfer_function);
        } else {
            std::size_t size = 0;
            if (JxlDecoderGetICCProfileSize(dec, nullptr, JXL_COLOR_PROFILE_TARGET_DATA, &size) == JXL_DEC_SUCCESS &&
                size > 0 && size < (64u << 20)) {
                colour.Icc.resize(qsizetype(size));
                if (JxlDecoderGetColorAsICCProfile(dec, nullptr, JXL_COLOR_PROFILE_TARGET_DATA,
                                                   reinterpret_cast<uint8_t*>(colour.Icc.data()),
                                                   size) != JXL_DEC_SUCCESS)
                    colour.Icc.clear();
            }
        }
        converter_ = std::make_unique<PictureColourConverter>(colour);
        hdr_ = colour.Icc.isEmpty() && IsHdrTransfer(colour.Transfer);
    }

    void OnNeedOutput(JxlDecoder* dec)
    {
        if (!size_.isValid())
            Fail(QStringLiteral("no picture header"));
        wide_ = bits_ > 8 || hdr_;
        format_ = JxlPixelFormat{alpha_ ? 4u : 3u, wide_ ? JXL_TYPE_UINT16 : JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
        full_ = QImage(size_, QImage::Format_RGB888);
        if (full_.isNull())
            Fail(QStringLiteral("out of memory for %1 x %2").arg(size_.width()).arg(size_.height()));
        full_.fill(0);
        fullBits_ = full_.bits();
        fullStride_ = full_.bytesPerLine();
        if (JxlDecoderSetImageOutCallback(dec, &format_, &JxlDecode::OnPixels, this) != JXL_DEC_SUCCESS)
            Fail(QStringLiteral("libjxl refused the picture format"));
    }

    // Called from the decoder's threads, each time with pixels of its own.
    static void OnPixels(void* opaque, size_t x, size_t y, size_t count, const void* pixels)
    {
        auto* self = static_cast<JxlDecode*>(opaque);
        if (y >= std::size_t(self->size_.height()) || x + count > std::size_t(self->size_.width()))
            return;
        uchar* out = self->fullBits_ + qsizetype(y) * self->fullStride_ + qsizetype(x) * 3;
        const int width = int(count);
        const int channels = self->alpha_ ? 4 : 3;
        if (!self->wide_) {
            const auto* in = static_cast<const uchar*>(pixels);
            if (!self->alpha_) {
                std::memcpy(out, in, count * 3);
                return;
            }
            for (int i = 0; i < width; ++i)
                std::memcpy(out + i * 3, in + i * 4, 3);
            FlattenRgbRow(out, in + 3, 4, width, self->color_, self->premultiplied_);
            return;
        }
        const auto* in = static_cast<const std::uint16_t*>(pixels);
        std::vector<std::uint16_t> rgb;
        std::vector<uchar> alpha;
        if (self->alpha_) {
            rgb.resize(std::size_t(width) * 3);
            alpha.resize(std::size_t(width));
            for (int i = 0; i < width; ++i) {
                std::memcpy(&rgb[std::size_t(i) * 3], in + i * channels, 3 * sizeof(std::uint16_t));
                alpha[std::size_t(i)] = uchar(in[i * channels + 3] >> 8);
            }
            in = rgb.data();
        }
        static const PictureColourConverter srgb{PictureColour{}};
        const PictureColourConverter& converter = self->converter_ ? *self->converter_ : srgb;
        converter.ConvertWideRow(in, out, width, int(x), int(y));
        if (self->alpha_)
            FlattenRgbRow(out, alpha.data(), 1, width, self->color_, self->premultiplied_);
    }

    QImage Finish(QSize fitWithin, QSize* fullSize)
    {
        CheckCancelled();
        QImage picture = full_;
        if (const std::optional<QSize> fitted = ReducedReadSize(size_, fitWithin)) {
            picture = ShrinkPicture(full_, *fitted, cancelled_);
            full_ = QImage();
            CheckCancelled();
        }
        if (picture.isNull())
            Fail(QStringLiteral("out of memory"));
        if (!wide_ && converter_)
            converter_->Convert8BitPicture(picture);
        if (fullSize)
            *fullSize = size_;
        return picture;
    }

    QColor color_;
    CancellableRunner runner_;
    QSize size_;
    int bits_ = 8;
    bool xyb_ = false;
    bool hdr_ = false;
    bool wide_ = false;
    bool alpha_ = false;
    bool premultiplied_ = false;
    std::unique_ptr<PictureColourConverter> converter_;
    JxlPixelFormat format_{};
    QImage full_;
    // Where the decoder's threads write, taken once: QImage's own accessors
    // are not for several threads.
    uchar* fullBits_ = nullptr;
    qsizetype fullStride_ = 0;
};

}  // namespace

QImage DecodeJxlFile(const QString& path, const QColor& color, QSize fitWithin, QSize* fullSize,
                     const std::atomic<bool>* cancelled)
{
    return JxlDecode(path, color, cancelled).Run(fitWithin, fullSize);
}

}  // namespace imagesaver::picture
