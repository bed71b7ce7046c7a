#include "picture/picture_jxl.h"

#include "picture/picture_cancel.h"
#include "picture/picture_colour.h"
#include "picture/picture_file_decode.h"
#include "picture/picture_flatten.h"
#include "picture/picture_pixel_limit.h"
#include "picture/picture_decode_failure.h"
#include "picture/picture_row_assembly.h"
#include "picture/picture_row_sink.h"
#include "platform/debug_log.h"

#include <QFile>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include <jxl/decode.h>
#include <jxl/thread_parallel_runner.h>

namespace imagesaver::picture {

namespace {

template <typename Sample>
void FloatsToSamples(const float* in, std::size_t count, Sample* out)
{
    constexpr float kScale = float(std::numeric_limits<Sample>::max());
    // Adding and taking away 2^23 leaves a float in [0, 2^23) rounded to a
    // whole number in the current rounding mode (to the nearest, halves to
    // even), as libjxl's conversion rounds.
    constexpr float kRound = 8388608.0f;
    for (std::size_t i = 0; i < count; ++i) {
        const float v = in[i];
        const float clamped = v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
        const float shifted = clamped * kScale + kRound;
        out[i] = Sample(shifted - kRound);
    }
}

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
        // The whole file at once, mapped: libjxl 0.7 fails on some real
        // pictures (16-bit ones among them) whenever their data arrives in
        // more than one piece. A mapping costs no memory of its own; the
        // pages read count only while the system has room for them.
        QFile file(path_);
        if (!file.open(QIODevice::ReadOnly))
            Fail(TPictureFailureKind::CannotOpen, file.errorString());
        const qint64 fileSize = file.size();
        if (fileSize <= 0)
            Fail(TPictureFailureKind::Damaged, QStringLiteral("the file ends early"));
        const uchar* input = file.map(0, fileSize);
        QByteArray copy;
        if (!input) {
            copy = file.readAll();  // a file system that cannot map
            if (copy.size() != fileSize)
                Fail(TPictureFailureKind::Damaged, file.errorString());
            input = reinterpret_cast<const uchar*>(copy.constData());
        }
        std::unique_ptr<JxlDecoder, DecoderDestroy> decoder(JxlDecoderCreate(nullptr));
        runner_.pool.reset(JxlThreadParallelRunnerCreate(nullptr, JxlThreadParallelRunnerDefaultNumWorkerThreads()));
        runner_.cancelled = cancelled_;
        if (!decoder || !runner_.pool)
            Fail(TPictureFailureKind::OutOfMemory, QStringLiteral("out of memory"));
        JxlDecoder* dec = decoder.get();
        if (JxlDecoderSubscribeEvents(dec, JXL_DEC_BASIC_INFO | JXL_DEC_COLOR_ENCODING | JXL_DEC_FULL_IMAGE) !=
                JXL_DEC_SUCCESS ||
            JxlDecoderSetParallelRunner(dec, &CancellableRunner::Run, &runner_) != JXL_DEC_SUCCESS ||
            JxlDecoderSetInput(dec, input, std::size_t(fileSize)) != JXL_DEC_SUCCESS)
            Fail(TPictureFailureKind::Damaged, QStringLiteral("libjxl refused its settings"));
        JxlDecoderCloseInput(dec);
        fitWithin_ = fitWithin;

        for (;;) {
            CheckCancelled();
            const JxlDecoderStatus status = JxlDecoderProcessInput(dec);
            switch (status) {
            case JXL_DEC_ERROR:
                CheckCancelled();
                Fail(TPictureFailureKind::Damaged, QStringLiteral("damaged JPEG XL data"));
            case JXL_DEC_NEED_MORE_INPUT:
                Fail(TPictureFailureKind::Damaged, QStringLiteral("the file ends early"));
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
                return Finish(fullSize);
            case JXL_DEC_SUCCESS:
                Fail(TPictureFailureKind::Damaged, QStringLiteral("no picture in the file"));
            default:
                Fail(TPictureFailureKind::Damaged, QStringLiteral("unexpected decoder state %1").arg(int(status)));
            }
        }
    }

private:
    void OnBasicInfo(JxlDecoder* dec)
    {
        JxlBasicInfo info;
        if (JxlDecoderGetBasicInfo(dec, &info) != JXL_DEC_SUCCESS)
            Fail(TPictureFailureKind::Damaged, QStringLiteral("damaged JPEG XL header"));
        if (info.xsize == 0 || info.ysize == 0)
            Fail(TPictureFailureKind::Damaged, QStringLiteral("no picture size"));
        if (const auto tooLarge = PixelLimitFailure(info.xsize, info.ysize))
            Fail(TPictureFailureKind::TooLarge, *tooLarge);
        // The decoder turns the picture upright; its header gives the size
        // as stored.
        const bool swapped = info.orientation >= JXL_ORIENT_TRANSPOSE;
        size_ = swapped ? QSize(int(info.ysize), int(info.xsize)) : QSize(int(info.xsize), int(info.ysize));
        bits_ = int(info.bits_per_sample);
        xyb_ = !info.uses_original_profile;
        alpha_ = info.alpha_bits > 0;
        premultiplied_ = alpha_ && info.alpha_premultiplied;
        for (uint32_t i = 0; i < info.num_extra_channels; ++i) {
            JxlExtraChannelInfo extra;
            if (JxlDecoderGetExtraChannelInfo(dec, i, &extra) == JXL_DEC_SUCCESS && extra.type == JXL_CHANNEL_BLACK)
                black_ = int(i);
        }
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
            Fail(TPictureFailureKind::Damaged, QStringLiteral("no picture header"));
        QSize target;
        if (const std::optional<QSize> fitted = ReducedReadSize(size_, fitWithin_))
            target = *fitted;
        sink_.emplace(size_, target);
        if (!sink_->Ready())
            Fail(TPictureFailureKind::OutOfMemory, QStringLiteral("out of memory for %1 x %2").arg(size_.width()).arg(size_.height()));
        if (black_ >= 0) {
            OnNeedInkOutput(dec);
            return;
        }
        // Rows go to the sink as they complete, shrunk on the way; only the
        // rows of the groups being decoded are held.
        assembly_.emplace(size_, *sink_);
        wide_ = bits_ > 8 || hdr_;
        if (!wide_ && converter_)
            sink_->ConvertRowsWith(*converter_);
        // Floats, because libjxl 0.7 renders straight into a callback only
        // for them: asked for 8- or 16-bit samples it renders the whole frame
        // into floats of its own first (12 bytes a pixel) and converts from
        // there. The samples are then made here as libjxl makes them.
        format_ = JxlPixelFormat{alpha_ ? 4u : 3u, JXL_TYPE_FLOAT, JXL_NATIVE_ENDIAN, 0};
        if (JxlDecoderSetImageOutCallback(dec, &format_, &JxlDecode::OnPixels, this) != JXL_DEC_SUCCESS)
            Fail(TPictureFailureKind::Damaged, QStringLiteral("libjxl refused the picture format"));
    }

    // CMYK: libjxl gives the black only into a buffer of the whole picture,
    // so the inks are held at full size and converted once complete.
    void OnNeedInkOutput(JxlDecoder* dec)
    {
        const std::size_t pixels = std::size_t(size_.width()) * std::size_t(size_.height());
        try {
            inks_.resize(pixels * 3);
            black_plane_.resize(pixels);
        } catch (const std::bad_alloc&) {
            Fail(TPictureFailureKind::OutOfMemory, QStringLiteral("out of memory for %1 x %2").arg(size_.width()).arg(size_.height()));
        }
        format_ = JxlPixelFormat{3, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
        const JxlPixelFormat black{1, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
        if (JxlDecoderSetImageOutBuffer(dec, &format_, inks_.data(), inks_.size()) != JXL_DEC_SUCCESS ||
            JxlDecoderSetExtraChannelBuffer(dec, &black, black_plane_.data(), black_plane_.size(),
                                            uint32_t(black_)) != JXL_DEC_SUCCESS)
            Fail(TPictureFailureKind::Damaged, QStringLiteral("libjxl refused the picture format"));
    }

    // Called from the decoder's threads, each time with pixels of its own.
    static void OnPixels(void* opaque, size_t x, size_t y, size_t count, const void* pixels)
    {
        auto* self = static_cast<JxlDecode*>(opaque);
        if (y >= std::size_t(self->size_.height()) || x + count > std::size_t(self->size_.width()))
            return;
        const int width = int(count);
        const int channels = self->alpha_ ? 4 : 3;
        const auto* floats = static_cast<const float*>(pixels);
        thread_local std::vector<uchar> samples8;
        thread_local std::vector<std::uint16_t> samples16;
        if (!self->wide_) {
            samples8.resize(count * std::size_t(channels));
            JxlFloatsToSamples(floats, samples8.size(), samples8.data());
        } else {
            samples16.resize(count * std::size_t(channels));
            JxlFloatsToSamples(floats, samples16.size(), samples16.data());
        }
        if (!self->wide_ && !self->alpha_) {
            self->assembly_->Put(int(x), int(y), width, samples8.data());
            return;
        }
        thread_local std::vector<uchar> out;
        out.resize(count * 3);
        if (!self->wide_) {
            const uchar* in = samples8.data();
            for (int i = 0; i < width; ++i)
                std::memcpy(&out[std::size_t(i) * 3], in + i * 4, 3);
            FlattenRgbRow(out.data(), in + 3, 4, width, self->color_, self->premultiplied_);
            self->assembly_->Put(int(x), int(y), width, out.data());
            return;
        }
        const std::uint16_t* in = samples16.data();
        thread_local std::vector<std::uint16_t> rgb;
        thread_local std::vector<uchar> alpha;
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
        converter.ConvertWideRow(in, out.data(), width, int(x), int(y));
        if (self->alpha_)
            FlattenRgbRow(out.data(), alpha.data(), 1, width, self->color_, self->premultiplied_);
        self->assembly_->Put(int(x), int(y), width, out.data());
    }

    QImage Finish(QSize* fullSize)
    {
        CheckCancelled();
        if (!sink_)
            Fail(TPictureFailureKind::Damaged, QStringLiteral("no picture in the file"));
        if (black_ >= 0) {
            // JPEG XL stores inks as Adobe's JPEGs do: 0 is full ink.
            static const PictureColourConverter plain{PictureColour{}};
            const PictureColourConverter& converter = converter_ ? *converter_ : plain;
            const int width = size_.width();
            std::vector<uchar> cmyk(std::size_t(width) * 4);
            for (int y = 0; y < size_.height(); ++y) {
                if ((y & 63) == 0)
                    CheckCancelled();
                const uchar* ink = inks_.data() + std::size_t(y) * std::size_t(width) * 3;
                const uchar* black = black_plane_.data() + std::size_t(y) * std::size_t(width);
                for (int x = 0; x < width; ++x) {
                    std::memcpy(&cmyk[std::size_t(x) * 4], ink + std::size_t(x) * 3, 3);
                    cmyk[std::size_t(x) * 4 + 3] = black[x];
                }
                converter.ConvertInkRow(cmyk.data(), sink_->NextRow(), width, true);
                sink_->Commit();
            }
            std::vector<uchar>().swap(inks_);
            std::vector<uchar>().swap(black_plane_);
        } else {
            assembly_->Finish();
            platform::DebugLog("picture", QStringLiteral("%1: JPEG XL rows held at most %2 of %3")
                                              .arg(path_)
                                              .arg(assembly_->PeakRowsHeld())
                                              .arg(size_.height()));
        }
        QImage picture = sink_->Take();
        if (picture.isNull())
            Fail(TPictureFailureKind::OutOfMemory, QStringLiteral("out of memory"));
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
    QSize fitWithin_;
    std::optional<PictureRowSink> sink_;
    std::optional<PictureRowAssembly> assembly_;
    int black_ = -1;  // the extra channel that holds a CMYK picture's black
    std::vector<uchar> inks_, black_plane_;
};

}  // namespace

void JxlFloatsToSamples(const float* in, std::size_t count, std::uint8_t* out)
{
    FloatsToSamples(in, count, out);
}

void JxlFloatsToSamples(const float* in, std::size_t count, std::uint16_t* out)
{
    FloatsToSamples(in, count, out);
}

QImage DecodeJxlFile(const QString& path, const QColor& color, QSize fitWithin, QSize* fullSize,
                     const std::atomic<bool>* cancelled)
{
    return JxlDecode(path, color, cancelled).Run(fitWithin, fullSize);
}

TReadResult DecodeJxlPicture(const TDecodeRequest& request)
{
    return GuardedDecode(request, [&] {
        TDecodedPicture read;
        read.Picture = DecodeJxlFile(request.Path, request.Background, request.FitWithin, &read.FullSize, request.Cancelled);
        return read;
    });
}

}  // namespace imagesaver::picture

// Debian's libjxl 0.7 is built to print a trace line for every failure
// inside it on standard error ("dec_frame.cc:123: JXL_FAILURE: ..."), with
// no switch to stop it. The show moves standard error away from the terminal
// once it runs (platform/library_output.h), but the traces would still come
// before that, in the tools, and unmarked in the debug log. Moving descriptor
// 2 only around libjxl's calls cannot work: decodes run on several threads
// beside the music, the log and Qt, which would lose their lines meanwhile.
// So the lines are caught where they reach the C library: libjxl prints them
// through glibc's fortified __vfprintf_chk, which the program defines here.
// libjxl's traces go to the debug log; every other call is handed to the C
// library's own __vfprintf_chk, with its check level. (Handing it to
// vfprintf instead would, in a build with _FORTIFY_SOURCE as Debian's
// packages have, call this function again, for ever.)
namespace {

using VfprintfChk = int (*)(std::FILE*, int, const char*, std::va_list);

// Its traces all begin with the source file and line.
bool IsJxlTrace(std::FILE* stream, const char* format, std::va_list arguments)
{
    if (stream != stderr || !format || std::strncmp(format, "%s:%d: ", 7) != 0)
        return false;
    std::va_list peek;
    va_copy(peek, arguments);
    const char* file = va_arg(peek, const char*);
    va_end(peek);
    return file && std::strstr(file, "lib/jxl/");
}

}  // namespace

extern "C" int __vfprintf_chk(std::FILE* stream, int check, const char* format, std::va_list arguments)
{
    if (IsJxlTrace(stream, format, arguments)) {
        if (imagesaver::platform::DebugLogEnabled()) {
            char text[1024];
            std::vsnprintf(text, sizeof text, format, arguments);
            imagesaver::platform::DebugLog("picture",
                                           QStringLiteral("libjxl: %1").arg(QString::fromLocal8Bit(text).trimmed()));
        }
        return 0;
    }
    static const auto next = reinterpret_cast<VfprintfChk>(::dlsym(RTLD_NEXT, "__vfprintf_chk"));
    return next ? next(stream, check, format, arguments) : -1;
}
