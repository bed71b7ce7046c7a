#include "picture/picture_jpeg.h"

#include "picture/picture_cancel.h"
#include "picture/picture_colour.h"
#include "picture/picture_exif.h"
#include "picture/picture_jpeg_idct.h"
#include "picture/picture_library_file.h"
#include "picture/picture_pixel_limit.h"
#include "picture/picture_decode_failure.h"
#include "picture/picture_row_sink.h"
#include "platform/debug_log.h"

#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#include <jpeglib.h>
#include <jerror.h>

namespace imagesaver::picture {

namespace {

// Progressive files can hold any number of scans, each one a pass over the
// whole coefficient buffer; a hostile file with thousands of tiny scans would
// keep the show busy for minutes. Real encoders write about a dozen.
constexpr int kMaxProgressiveScans = 500;

// Coefficient buffers of progressive files take 2 bytes per sample; this is
// room for a picture at the pixel limit with three full-size components.
constexpr long kMaxJpegMemory = long(kPicturePixelLimit) * 3 * 2 + 64L * 1024 * 1024;

struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    TPictureFailureKind kind = TPictureFailureKind::Damaged;  // of `message`
    const std::atomic<bool>* cancelled = nullptr;
};

// libjpeg's own handler calls exit(); this one returns to the decoder with
// the message kept for the caller.
void ErrorExit(j_common_ptr cinfo)
{
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    err->kind = cinfo->err->msg_code == JERR_OUT_OF_MEMORY ? TPictureFailureKind::OutOfMemory : TPictureFailureKind::Damaged;
    std::longjmp(err->jump, 1);
}

// Warnings go to the debug log, never to stderr. A file that ends early is a
// failure: libjpeg would paint the missing part grey.
void EmitMessage(j_common_ptr cinfo, int level)
{
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    if (level >= 0)
        return;  // trace messages
    if (cinfo->err->msg_code == JWRN_JPEG_EOF) {
        // Stop at once: decoding the rest of a large picture from nothing
        // would only cost time.
        std::snprintf(err->message, sizeof err->message, "the file ends early");
        err->kind = TPictureFailureKind::Damaged;
        std::longjmp(err->jump, 1);
    }
    if (cinfo->err->num_warnings++ == 0 && platform::DebugLogEnabled()) {
        char text[JMSG_LENGTH_MAX];
        (*cinfo->err->format_message)(cinfo, text);
        platform::DebugLog("picture", QStringLiteral("libjpeg warning: %1").arg(QString::fromLocal8Bit(text)));
    }
}

void OutputMessage(j_common_ptr) {}

// libjpeg calls this for every iMCU row of every input pass of a
// progressive file and for every output row request, so a cancelled read
// stops within a fraction of a scan.
void ProgressMonitor(j_common_ptr cinfo)
{
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    if (ReadCancelled(err->cancelled)) {
        std::snprintf(err->message, sizeof err->message, "%s", kReadCancelledReason);
        err->kind = TPictureFailureKind::Cancelled;
        std::longjmp(err->jump, 1);
    }
    if (cinfo->is_decompressor) {
        auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
        if (d->input_scan_number > kMaxProgressiveScans) {
            std::snprintf(err->message, sizeof err->message, "more than %d progressive scans", kMaxProgressiveScans);
            err->kind = TPictureFailureKind::Damaged;
            std::longjmp(err->jump, 1);
        }
    }
}

// A file read 64 KB at a time. libjpeg's own stdio source reads 4 KB at a
// time, and its Huffman decoder takes its fast path only while a whole MCU
// at its largest (3 KB for 4:2:0) lies in the buffer: most of every 4 KB
// went the slow way.
struct FileSource {
    static constexpr std::size_t kBytes = 64 * 1024;
    jpeg_source_mgr pub{};
    std::FILE* file = nullptr;
    bool started = false;
    JOCTET buffer[kBytes];
};

void InitSource(j_decompress_ptr cinfo)
{
    reinterpret_cast<FileSource*>(cinfo->src)->started = false;
}

boolean FillInputBuffer(j_decompress_ptr cinfo)
{
    auto* source = reinterpret_cast<FileSource*>(cinfo->src);
    std::size_t n = std::fread(source->buffer, 1, FileSource::kBytes, source->file);
    if (n == 0) {
        if (!source->started)
            ERREXIT(cinfo, JERR_INPUT_EMPTY);
        // As libjpeg's own source: a warning (a failure here, see
        // EmitMessage), then an end marker.
        WARNMS(cinfo, JWRN_JPEG_EOF);
        source->buffer[0] = 0xFF;
        source->buffer[1] = JPEG_EOI;
        n = 2;
    }
    source->pub.next_input_byte = source->buffer;
    source->pub.bytes_in_buffer = n;
    source->started = true;
    return TRUE;
}

void SkipInputData(j_decompress_ptr cinfo, long count)
{
    if (count <= 0)
        return;
    jpeg_source_mgr* source = cinfo->src;
    while (std::size_t(count) > source->bytes_in_buffer) {
        count -= long(source->bytes_in_buffer);
        FillInputBuffer(cinfo);
    }
    source->next_input_byte += count;
    source->bytes_in_buffer -= std::size_t(count);
}

void TermSource(j_decompress_ptr) {}

// Everything the decoder touches lives here, outside the frame that calls
// setjmp, so a longjmp back into that frame leaves no object half-destroyed.
struct JpegSession {
    jpeg_decompress_struct cinfo{};
    ErrorManager err{};
    jpeg_progress_mgr progress{};
    FileSource source;
    // Or the file's bytes in memory.
    const unsigned char* data = nullptr;
    std::size_t dataSize = 0;
    QSize fitWithin;
    QSize target;  // stored orientation; empty: the decoded size
    std::optional<PictureRowSink> sink;
    QImage image;
    QSize fullSize;
    int orientation = 1;
    // The picture's colour profile, converted to sRGB.
    std::optional<PictureColourConverter> colour;
    TPictureFailureKind failureKind = TPictureFailureKind::Damaged;
    QString failure;
    bool created = false;
};

// Returns false with s.failure and s.failureKind set, or true with s.image
// filled.
bool RunDecode(JpegSession& s)
{
    j_decompress_ptr cinfo = &s.cinfo;
    if (setjmp(s.err.jump)) {
        s.failureKind = s.err.kind;
        s.failure = QString::fromLocal8Bit(s.err.message);
        return false;
    }
    s.created = true;  // jpeg_destroy copes with a half-made decompressor
    jpeg_create_decompress(cinfo);
    cinfo->mem->max_memory_to_use = kMaxJpegMemory;
    s.progress.progress_monitor = ProgressMonitor;
    cinfo->progress = &s.progress;
    if (s.data)
        jpeg_mem_src(cinfo, s.data, static_cast<unsigned long>(s.dataSize));
    else {
        s.source.pub.init_source = InitSource;
        s.source.pub.fill_input_buffer = FillInputBuffer;
        s.source.pub.skip_input_data = SkipInputData;
        s.source.pub.resync_to_restart = jpeg_resync_to_restart;
        s.source.pub.term_source = TermSource;
        cinfo->src = &s.source.pub;
    }
    jpeg_save_markers(cinfo, JPEG_APP0 + 1, 0xFFFF);
    jpeg_save_markers(cinfo, JPEG_APP0 + 2, 0xFFFF);  // ICC profile
    jpeg_read_header(cinfo, TRUE);

    // A picture read smaller is decoded at a reduced DCT scale, row by row
    // into the fitted picture, so beyond the whole-decode limit it needs no
    // full-size pixels (the decoded size is checked below; a progressive
    // file's coefficients stay within kMaxJpegMemory, libjpeg failing past it).
    const bool reduced = !s.fitWithin.isEmpty();
    if (auto tooLarge = PixelLimitFailure(cinfo->image_width, cinfo->image_height,
                                          reduced ? kTiledPicturePixelLimit : kPicturePixelLimit)) {
        s.failureKind = TPictureFailureKind::TooLarge;
        s.failure = std::move(*tooLarge);
        return false;
    }
    for (jpeg_saved_marker_ptr m = cinfo->marker_list; m; m = m->next) {
        if (m->marker == JPEG_APP0 + 1) {
            const int o = ExifOrientation(m->data, m->data_length);
            if (o != 1) {
                s.orientation = o;
                break;
            }
        }
    }
    const QSize stored(int(cinfo->image_width), int(cinfo->image_height));
    s.fullSize = OrientedSize(stored, s.orientation);
    {
        // Scoped: nothing with a destructor may live in this frame when
        // libjpeg jumps back to it.
        PictureColour colour;
        JOCTET* icc = nullptr;
        unsigned int iccSize = 0;
        if (jpeg_read_icc_profile(cinfo, &icc, &iccSize) && icc) {
            colour.Icc = QByteArray(reinterpret_cast<const char*>(icc), qsizetype(iccSize));
            std::free(icc);
        }
        s.colour.emplace(colour);
    }

    const bool cmyk = cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK;
    cinfo->out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    cinfo->dct_method = JDCT_ISLOW;
    if (const std::optional<QSize> fitted = ReducedReadSize(s.fullSize, s.fitWithin)) {
        s.target = OrientedSize(*fitted, s.orientation);
        cinfo->scale_num = ChooseJpegScale(stored, s.target);
        cinfo->scale_denom = 8;
        // Shrinking by a further filtered step follows, so smoothing the
        // colour planes as they are enlarged costs time for nothing. The
        // accurate inverse DCT stays: the fast one rounds the colour planes
        // low, and red and blue would come out about a level darker than
        // in the picture decoded at full size.
        cinfo->do_fancy_upsampling = FALSE;
    }
    jpeg_calc_output_dimensions(cinfo);
    if (auto tooLarge = PixelLimitFailure(cinfo->output_width, cinfo->output_height)) {
        s.failureKind = TPictureFailureKind::TooLarge;
        s.failure = std::move(*tooLarge);
        return false;
    }
    if (cinfo->output_components != (cmyk ? 4 : 3)) {
        s.failureKind = TPictureFailureKind::Damaged;
        s.failure = QStringLiteral("unexpected %1 output components").arg(cinfo->output_components);
        return false;
    }
    const JDIMENSION width = cinfo->output_width;
    const QSize decoded(int(width), int(cinfo->output_height));
    s.sink.emplace(decoded, s.target);
    if (!s.sink->Ready()) {
        s.failureKind = TPictureFailureKind::OutOfMemory;
        s.failure = QStringLiteral("out of memory for %1 x %2").arg(width).arg(cinfo->output_height);
        return false;
    }
    s.sink->ConvertRowsWith(*s.colour);
    jpeg_start_decompress(cinfo);
    // The reduced scales' inverse DCTs eight columns at a time, with the
    // same bytes.
    UseVectorInverseDct(cinfo);
    JSAMPARRAY inkRow = nullptr;
    if (cmyk)
        inkRow = (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, width * 4, 1);
    const bool inverted = cinfo->saw_Adobe_marker;
    while (cinfo->output_scanline < cinfo->output_height) {
        uchar* rgb = s.sink->NextRow();
        JSAMPROW rows[1] = {cmyk ? inkRow[0] : rgb};
        if (jpeg_read_scanlines(cinfo, rows, 1) != 1)
            break;
        if (cmyk)
            s.colour->ConvertInkRow(inkRow[0], rgb, int(width), inverted);
        s.sink->Commit();
    }
    if (cinfo->output_scanline < cinfo->output_height) {
        s.failureKind = TPictureFailureKind::Damaged;
        s.failure = QStringLiteral("the file ends early");
        return false;
    }
    // jpeg_finish_decompress is left out on purpose: it only reads on to the
    // end marker, which the picture does not need.
    s.image = s.sink->Take();
    return true;
}

}  // namespace

int ChooseJpegScale(QSize stored, QSize needed)
{
    for (int m = 1; m < 8; ++m) {
        const qint64 w = (qint64(stored.width()) * m + 7) / 8;
        const qint64 h = (qint64(stored.height()) * m + 7) / 8;
        if (w >= needed.width() && h >= needed.height())
            return m;
    }
    return 8;
}

namespace {

// libjpeg's errors leave RunDecode by its longjmp; from here on every
// failure is a value.
TReadResult Decode(JpegSession& s, const QString& path, QSize fitWithin, const std::atomic<bool>* cancelled)
{
    s.fitWithin = fitWithin;
    s.cinfo.err = jpeg_std_error(&s.err.pub);
    s.err.pub.error_exit = ErrorExit;
    s.err.pub.emit_message = EmitMessage;
    s.err.pub.output_message = OutputMessage;
    s.err.cancelled = cancelled;

    const bool ok = RunDecode(s);
    if (s.created)
        jpeg_destroy_decompress(&s.cinfo);
    if (!ok)
        return TPictureFailure{path, s.failureKind, s.failure};
    if (ReadCancelled(cancelled))
        return TPictureFailure{path, TPictureFailureKind::Cancelled, QLatin1String(kReadCancelledReason)};
    // Colours were converted row by row at the fitted size; the picture is
    // turned last, when it is smallest.
    QImage upright = ApplyExifOrientation(s.image, s.orientation);
    if (upright.isNull())
        return TPictureFailure{path, TPictureFailureKind::OutOfMemory, QStringLiteral("out of memory")};
    return TDecodedPicture{std::move(upright), s.fullSize};
}

}  // namespace

TReadResult DecodeJpegData(const QString& path, const unsigned char* data, std::size_t size, int orientation,
                           QSize fitWithin, const std::atomic<bool>* cancelled)
{
    if (size > std::size_t(ULONG_MAX))
        return TPictureFailure{path, TPictureFailureKind::TooLarge, QStringLiteral("embedded picture too large")};
    auto session = std::make_unique<JpegSession>();
    session->data = data;
    session->dataSize = size;
    session->orientation = orientation;
    return Decode(*session, path, fitWithin, cancelled);
}

TReadResult DecodeJpegPicture(const TDecodeRequest& request)
{
    return GuardedDecode(request, [&]() -> TReadResult {
        TDecodeStep<LibraryFile> file = OpenForLibrary(request.Path);
        if (!file)
            return file.Failure();
        auto session = std::make_unique<JpegSession>();
        session->source.file = file->get();
        return Decode(*session, request.Path, request.FitWithin, request.Cancelled);
    });
}

}  // namespace imagesaver::picture
