#include "picture/picture_png.h"

#include "picture/picture_cancel.h"
#include "picture/picture_colour.h"
#include "picture/picture_library_file.h"
#include "picture/picture_pixel_limit.h"
#include "picture/picture_decode_failure.h"
#include "picture/picture_chunks.h"
#include "picture/picture_row_sink.h"
#include "platform/debug_log.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include <png.h>

namespace imagesaver::picture {

namespace {

// Everything the decoder touches lives here, outside the frame that calls
// setjmp, so a longjmp back into that frame leaves no object half-destroyed.
struct PngSession {
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::FILE* file = nullptr;
    std::jmp_buf jump;
    TPictureFailureKind failureKind = TPictureFailureKind::Damaged;
    QString failure;
    bool allocationFailed = false;  // libpng's errors say why only in words
    const std::atomic<bool>* cancelled = nullptr;
    QColor color;
    QSize fitWithin;
    QSize fullSize;
    PictureColour colour;
    std::optional<PictureColourConverter> converter;  // made from `colour`
    std::optional<PictureRowSink> sink;
    std::vector<png_byte> row;        // one decoded row (non-interlaced files)
    std::vector<png_byte> whole;      // every decoded row (interlaced files)
    QImage image;
    bool warned = false;
};

PngSession& SessionOf(png_structp png)
{
    return *static_cast<PngSession*>(png_get_error_ptr(png));
}

// Returns to RunDecode with the failure set beforehand; called only as a
// statement of its own, so no temporary is skipped by the jump.
[[noreturn]] void Jump(png_structp png)
{
    std::longjmp(SessionOf(png).jump, 1);
}

void ErrorExit(png_structp png, png_const_charp message)
{
    PngSession& s = SessionOf(png);
    s.failureKind = s.allocationFailed ? TPictureFailureKind::OutOfMemory : TPictureFailureKind::Damaged;
    s.failure = QString::fromLatin1(message);
    Jump(png);
}

[[noreturn]] void FailCancelled(png_structp png)
{
    SessionOf(png).failureKind = TPictureFailureKind::Cancelled;
    SessionOf(png).failure = QLatin1String(kReadCancelledReason);
    Jump(png);
}

// libpng's allocations, noting one that fails: libpng then reports it
// through ErrorExit with a message only.
png_voidp Allocate(png_structp png, png_alloc_size_t size)
{
    png_voidp memory = std::malloc(size);
    if (!memory)
        static_cast<PngSession*>(png_get_mem_ptr(png))->allocationFailed = true;
    return memory;
}

void Release(png_structp, png_voidp memory) { std::free(memory); }

// Warnings go to the debug log, never to stderr.
void Warning(png_structp png, png_const_charp message)
{
    PngSession* s = &SessionOf(png);
    if (!s->warned && platform::DebugLogEnabled())
        platform::DebugLog("picture", QStringLiteral("libpng warning: %1").arg(QString::fromLatin1(message)));
    s->warned = true;
}

void ReadFromFile(png_structp png, png_bytep data, png_size_t length)
{
    auto* s = static_cast<PngSession*>(png_get_io_ptr(png));
    if (ReadCancelled(s->cancelled))
        FailCancelled(png);
    if (std::fread(data, 1, length, s->file) != length) {
        s->failureKind = TPictureFailureKind::Damaged;
        s->failure = QStringLiteral("the file ends early");
        Jump(png);
    }
}

// One decoded row (RGB, or RGBA when `alpha`) as RGB888, blended over the
// colour where it is translucent.
void ToRgbRow(uchar* out, const png_byte* in, int width, bool alpha, const QColor& color)
{
    if (!alpha) {
        std::memcpy(out, in, std::size_t(width) * 3);
        return;
    }
    const int back[3] = {color.red(), color.green(), color.blue()};
    for (int x = 0; x < width; ++x, in += 4, out += 3) {
        const int a = in[3];
        for (int c = 0; c < 3; ++c)
            out[c] = uchar((in[c] * a + back[c] * (255 - a) + 127) / 255);
    }
}

// What the samples mean, by the chunks that say so, in the order of
// precedence PNG gives them: an ICC profile, else the sRGB chunk, else gamma
// and chromaticities.
void ReadColourChunks(PngSession& s)
{
    png_charp name = nullptr;
    int compression = 0;
    png_bytep profile = nullptr;
    png_uint_32 length = 0;
    if (png_get_iCCP(s.png, s.info, &name, &compression, &profile, &length) && profile && length > 0) {
        s.colour.Icc = QByteArray(reinterpret_cast<const char*>(profile), qsizetype(length));
        return;
    }
    int intent = 0;
    if (png_get_sRGB(s.png, s.info, &intent))
        return;
    double gamma = 0;
    if (png_get_gAMA(s.png, s.info, &gamma) && gamma > 0)
        s.colour.Gamma = gamma;
    std::array<double, 8> c{};
    if (png_get_cHRM(s.png, s.info, &c[0], &c[1], &c[2], &c[3], &c[4], &c[5], &c[6], &c[7]))
        s.colour.Chromaticities = c;
}

// Returns false with s.failure and s.failureKind set, or true with s.image
// filled.
bool RunDecode(PngSession& s)
{
    if (setjmp(s.jump))
        return false;
    s.png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &s, ErrorExit, Warning, &s, Allocate, Release);
    if (!s.png) {
        s.failureKind = TPictureFailureKind::OutOfMemory;
        s.failure = QStringLiteral("out of memory");
        return false;
    }
    s.info = png_create_info_struct(s.png);
    if (!s.info) {
        s.failureKind = TPictureFailureKind::OutOfMemory;
        s.failure = QStringLiteral("out of memory");
        return false;
    }
    png_set_read_fn(s.png, &s, ReadFromFile);
    // Pictures made by some tools have a zlib window too small for what their
    // data refers back to; like other viewers, read them anyway.
    png_set_option(s.png, PNG_MAXIMUM_INFLATE_WINDOW, PNG_OPTION_ON);
    png_read_info(s.png, s.info);

    png_uint_32 width = 0, height = 0;
    int depth = 0, colourType = 0, interlace = 0;
    png_get_IHDR(s.png, s.info, &width, &height, &depth, &colourType, &interlace, nullptr, nullptr);
    if (auto tooLarge = PixelLimitFailure(width, height)) {
        s.failureKind = TPictureFailureKind::TooLarge;
        s.failure = std::move(*tooLarge);
        return false;
    }
    s.fullSize = QSize(int(width), int(height));
    ReadColourChunks(s);

    png_set_expand(s.png);  // palette to RGB, small grays to 8 bits, tRNS to alpha
    png_set_scale_16(s.png);
    png_set_gray_to_rgb(s.png);
    const int passes = png_set_interlace_handling(s.png);
    png_read_update_info(s.png, s.info);
    const int channels = png_get_channels(s.png, s.info);
    const std::size_t rowBytes = png_get_rowbytes(s.png, s.info);
    if ((channels != 3 && channels != 4) || rowBytes != std::size_t(width) * std::size_t(channels)) {
        s.failureKind = TPictureFailureKind::Damaged;
        s.failure = QStringLiteral("unexpected %1 channels after expansion").arg(channels);
        return false;
    }
    const bool alpha = channels == 4;

    const std::optional<QSize> fitted = ReducedReadSize(s.fullSize, s.fitWithin);
    s.sink.emplace(s.fullSize, fitted.value_or(QSize()));
    if (!s.sink->Ready()) {
        s.failureKind = TPictureFailureKind::OutOfMemory;
        s.failure = QStringLiteral("out of memory for %1 x %2").arg(width).arg(height);
        return false;
    }
    // At the fitted size, row by row; translucent pixels are laid over
    // `color` before, which black and white backgrounds come through
    // unchanged.
    s.converter.emplace(s.colour);
    s.sink->ConvertRowsWith(*s.converter);

    if (passes > 1) {
        // Each pass fills in more pixels of rows read before, so all rows
        // are kept until the last pass is done.
        s.whole.resize(rowBytes * height);
        for (int pass = 0; pass < passes; ++pass)
            for (png_uint_32 y = 0; y < height; ++y) {
                if (ReadCancelled(s.cancelled))
                    FailCancelled(s.png);
                png_read_row(s.png, s.whole.data() + rowBytes * y, nullptr);
            }
        for (png_uint_32 y = 0; y < height; ++y) {
            ToRgbRow(s.sink->NextRow(), s.whole.data() + rowBytes * y, int(width), alpha, s.color);
            s.sink->Commit();
        }
        std::vector<png_byte>().swap(s.whole);
    } else {
        s.row.resize(rowBytes);
        for (png_uint_32 y = 0; y < height; ++y) {
            if (ReadCancelled(s.cancelled))
                FailCancelled(s.png);
            png_read_row(s.png, s.row.data(), nullptr);
            ToRgbRow(s.sink->NextRow(), s.row.data(), int(width), alpha, s.color);
            s.sink->Commit();
        }
    }
    // png_read_end is left out on purpose: chunks after the pixels (text,
    // time) are not shown.
    s.image = s.sink->Take();
    return true;
}

// libpng's errors leave RunDecode by its longjmp; from here on every
// failure is a value.
TReadResult DecodePngFile(const TDecodeRequest& request)
{
    TDecodeStep<LibraryFile> file = OpenForLibrary(request.Path);
    if (!file)
        return file.Failure();
    auto session = std::make_unique<PngSession>();
    PngSession& s = *session;
    s.file = file->get();
    s.cancelled = request.Cancelled;
    s.color = request.Background;
    s.fitWithin = request.FitWithin;
    const bool ok = RunDecode(s);
    if (s.png)
        png_destroy_read_struct(&s.png, s.info ? &s.info : nullptr, nullptr);
    if (!ok)
        return TPictureFailure{request.Path, s.failureKind, s.failure};
    return TDecodedPicture{std::move(s.image), s.fullSize};
}

}  // namespace

TReadResult DecodePngPicture(const TDecodeRequest& request)
{
    return GuardedDecode(request, [&]() -> TReadResult {
        switch (ScanChunks(request.Path, kPngSignature, request.Cancelled)) {
        case TChunkScan::Cancelled:
            return TPictureFailure{request.Path, TPictureFailureKind::Cancelled, QLatin1String(kReadCancelledReason)};
        case TChunkScan::RunsPast:
            return TPictureFailure{request.Path, TPictureFailureKind::Damaged,
                                   QStringLiteral("a chunk runs past the end of the file")};
        case TChunkScan::Fits:
            break;
        }
        return DecodePngFile(request);
    });
}

}  // namespace imagesaver::picture
