/*
 * Decodes an HEVC item with libde265 and turns its YCbCr planes into RGB rows one row at a time.
 * HevcImage::Decode pushes the length-prefixed parameter sets and then the coded data, flushes,
 * and decodes until the first picture comes out. PlanesOf takes that picture's plane pointers and
 * strides and checks them. HevcColourRuleOf picks the matrix, primaries and range. YCbCrToRgb
 * derives its coefficients from that rule once, and each Row call then converts a span of pixels
 * that reads the planes PlanesOf returned.
 */
#include "picture/picture_heif_hevc.h"

#include <algorithm>

#include <libde265/de265.h>

namespace imagesaver::picture {

namespace {

// The NAL units of `bytes`, each preceded by its length in `lengthSize`
// bytes, handed to `decoder`; false when a length runs past the end.
bool PushUnits(void* decoder, const QByteArray& bytes, int lengthSize)
{
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.constData());
    const std::size_t size = std::size_t(bytes.size());
    std::size_t at = 0;
    while (at < size) {
        // A length field cut off by the end of the buffer fails: with lengthSize 4, at 10 and size
        // 12, only 2 bytes are left.
        if (size - at < std::size_t(lengthSize))
            return false;
        std::size_t length = 0;
        // The length is big-endian, so the bytes 00 00 01 02 give 258.
        for (int i = 0; i < lengthSize; ++i)
            length = length << 8 | data[at++];
        // The unit must fit in what is left, and de265_push_NAL takes its length as an int.
        if (length > size - at || length > std::size_t(INT32_MAX))
            return false;
        if (de265_push_NAL(decoder, data + at, int(length), 0, nullptr) != DE265_OK)
            return false;
        at += length;
    }
    return true;
}

// What libheif's 'nclx' setters keep of a value: the ones it knows, and
// unspecified (2) for the rest.
int KnownMatrix(int value)
{
    // For example, 3 and 15 both become 2, while 9 is kept.
    return (value >= 0 && value <= 14 && value != 3) ? value : 2;
}

int KnownPrimaries(int value)
{
    // For example, 13 becomes 2, while 22 is kept.
    return ((value >= 1 && value <= 12 && value != 3) || value == 22) ? value : 2;
}

// Both weights zero means no weights are known, and the constructor then falls back to its fixed
// coefficients.
struct KrKb {
    float Kr = 0, Kb = 0;
};

// libheif 1.15's luma weights of a matrix (nclx.cc), in its float steps.
KrKb WeightsOf(int matrix, int primaries)
{
    // Matrices 12 and 13 get their weights from the primaries' chromaticities; every other matrix
    // uses the table below.
    KrKb k;
    if (matrix == 12 || matrix == 13) {
        struct Primaries {
            float gx, gy, bx, by, rx, ry, wx, wy;
        } p{};
        switch (primaries) {
        case 1: p = {0.300f, 0.600f, 0.150f, 0.060f, 0.640f, 0.330f, 0.3127f, 0.3290f}; break;
        case 4: p = {0.21f, 0.71f, 0.14f, 0.08f, 0.67f, 0.33f, 0.310f, 0.316f}; break;
        case 5: p = {0.29f, 0.60f, 0.15f, 0.06f, 0.64f, 0.33f, 0.3127f, 0.3290f}; break;
        case 6:
        case 7: p = {0.310f, 0.595f, 0.155f, 0.070f, 0.630f, 0.340f, 0.3127f, 0.3290f}; break;
        case 8: p = {0.243f, 0.692f, 0.145f, 0.049f, 0.681f, 0.319f, 0.310f, 0.316f}; break;
        case 9: p = {0.170f, 0.797f, 0.131f, 0.046f, 0.708f, 0.292f, 0.3127f, 0.3290f}; break;
        case 10: p = {0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.333333f, 0.33333f}; break;
        case 11: p = {0.265f, 0.690f, 0.150f, 0.060f, 0.680f, 0.320f, 0.314f, 0.351f}; break;
        case 12: p = {0.265f, 0.690f, 0.150f, 0.060f, 0.680f, 0.320f, 0.3127f, 0.3290f}; break;
        case 22: p = {0.295f, 0.605f, 0.155f, 0.077f, 0.630f, 0.340f, 0.3127f, 0.3290f}; break;
        // Unlisted primaries, such as 2, leave every coordinate at zero, which makes the
        // denominator zero.
        default: break;
        }
        // Each z is the third chromaticity coordinate, 1 - x - y.
        const float zr = 1 - (p.rx + p.ry);
        const float zg = 1 - (p.gx + p.gy);
        const float zb = 1 - (p.bx + p.by);
        const float zw = 1 - (p.wx + p.wy);
        const float denominator =
            p.wy * (p.rx * (p.gy * zb - p.by * zg) + p.gx * (p.by * zr - p.ry * zb) + p.bx * (p.ry * zg - p.gy * zr));
        // A zero denominator returns zero weights rather than dividing, so the BT.601 fallback
        // applies.
        if (denominator == 0.0f)
            return k;
        k.Kr = (p.ry * (p.wx * (p.gy * zb - p.by * zg) + p.wy * (p.bx * zg - p.gx * zb) +
                        zw * (p.gx * p.by - p.bx * p.gy))) /
               denominator;
        k.Kb = (p.by * (p.wx * (p.ry * zg - p.gy * zr) + p.wy * (p.gx * zr - p.rx * zg) +
                        zw * (p.rx * p.gy - p.gx * p.ry))) /
               denominator;
        return k;
    }
    switch (matrix) {
    case 1: k = {0.2126f, 0.0722f}; break;
    case 4: k = {0.30f, 0.11f}; break;
    case 5:
    case 6: k = {0.299f, 0.114f}; break;
    case 7: k = {0.212f, 0.087f}; break;
    case 9:
    case 10: k = {0.2627f, 0.0593f}; break;
    // Any matrix not listed keeps zero weights; matrix 0 never reaches the weights in Row anyway.
    default: break;
    }
    return k;
}

// libheif's rounding of a converted value: half up, within [0, largest].
inline std::uint16_t Clip(float value, std::int32_t largest)
{
    // Truncating value + 0.5 rounds half up: 254.6 gives 255, 300 is clamped to largest, and -0.7
    // gives 0.
    const long rounded = long(value + 0.5f);
    return rounded < 0 ? 0 : rounded > largest ? std::uint16_t(largest) : std::uint16_t(rounded);
}

template <typename Sample>
inline int SampleAt(const std::uint8_t* row, int x)
{
    // Above 8 bits a row holds 2-byte samples, so x indexes 16-bit values.
    return reinterpret_cast<const Sample*>(row)[x];
}

}  // namespace

HevcImage::~HevcImage()
{
    // Decode may have failed before creating the decoder, or never been called, so the pointer can
    // be null here.
    if (decoder_)
        de265_free_decoder(decoder_);
}

std::optional<TPictureFailure> HevcImage::Decode(const QByteArray& headers, QByteArray data, int lengthSize,
                                                 const std::atomic<bool>* stop)
{
    // The path is left empty for the caller to fill in.
    const auto fail = [](TPictureFailureKind kind, const QString& reason) { return TPictureFailure{QString(), kind, reason}; };
    // The decoder is created before any check, so every early return leaves it for the destructor
    // to free.
    decoder_ = de265_new_decoder();
    if (!decoder_)
        return fail(TPictureFailureKind::OutOfMemory, QStringLiteral("out of memory"));
    if (headers.isEmpty())
        return fail(TPictureFailureKind::Damaged, QStringLiteral("no HEVC parameter sets"));
    // Parameter sets go in first, always with 4-byte lengths, so the decoder has them before the
    // slices that refer to them.
    if (!PushUnits(decoder_, headers, 4) || !PushUnits(decoder_, data, lengthSize))
        return fail(TPictureFailureKind::Damaged, QStringLiteral("damaged HEVC data"));
    // This function's copy of the coded data is dropped here, before the long decode loop runs.
    data = QByteArray();
    // Flushing marks the end of input, so decoding drains every pushed unit instead of waiting for
    // more.
    de265_flush_data(decoder_);
    int more = 1;
    // The loop ends at the first picture, or when the decoder reports no more work.
    while (more && !picture_) {
        if (stop && stop->load(std::memory_order_relaxed))
            return fail(TPictureFailureKind::Cancelled, QStringLiteral("cancelled"));
        // more is cleared so the loop ends if de265_decode leaves it unset.
        more = 0;
        // As libheif does, a decoding error ends the decode, and whatever
        // picture came before it is kept.
        if (de265_decode(decoder_, &more) != DE265_OK)
            break;
        // This returns null until a picture is ready, which keeps the loop going.
        picture_ = de265_get_next_picture(decoder_);
    }
    if (!picture_)
        return fail(TPictureFailureKind::Damaged, QStringLiteral("no picture decoded"));
    return std::nullopt;
}

std::optional<YCbCrPlanes> PlanesOf(const de265_image* picture)
{
    YCbCrPlanes planes;
    const de265_chroma chroma = de265_get_chroma_format(picture);
    planes.Grey = chroma == de265_chroma_mono;
    // 4:2:0 halves the chroma both ways, 4:2:2 only across, and 4:4:4 and grey not at all.
    planes.ShiftX = chroma == de265_chroma_420 || chroma == de265_chroma_422 ? 1 : 0;
    planes.ShiftY = chroma == de265_chroma_420 ? 1 : 0;
    planes.Size = QSize(de265_get_image_width(picture, 0), de265_get_image_height(picture, 0));
    planes.Bits = de265_get_bits_per_pixel(picture, 0);
    if (planes.Bits < 8 || planes.Bits > 16 || planes.Size.isEmpty())
        return std::nullopt;
    for (int c = 0; c < 3; ++c) {
        // A grey picture points all three entries at the Y plane, so Row can still form its Cb and
        // Cr row pointers.
        const int channel = planes.Grey ? 0 : c;
        if (de265_get_bits_per_pixel(picture, channel) != planes.Bits)
            return std::nullopt;
        planes.Plane[c] = de265_get_image_plane(picture, channel, &planes.Stride[c]);
        if (!planes.Plane[c])
            return std::nullopt;
        // Every chroma sample a row reads must be there.
        const QSize expected((planes.Size.width() + (1 << planes.ShiftX) - 1) >> planes.ShiftX,
                             (planes.Size.height() + (1 << planes.ShiftY) - 1) >> planes.ShiftY);
        if (channel > 0 && (de265_get_image_width(picture, channel) < expected.width() ||
                            de265_get_image_height(picture, channel) < expected.height()))
            return std::nullopt;
    }
    return planes;
}

HevcColourRule HevcColourRuleOf(const std::optional<HeifLayout::Nclx>& item, const de265_image* picture)
{
    HevcColourRule rule;
    // The item's nclx property wins over the stream; only the stream's values pass through the
    // Known filters.
    if (item) {
        rule.Matrix = item->Matrix;
        rule.Primaries = item->Primaries;
        rule.FullRange = item->FullRange;
    } else {
        rule.Matrix = KnownMatrix(de265_get_image_matrix_coefficients(picture));
        rule.Primaries = KnownPrimaries(de265_get_image_colour_primaries(picture));
        rule.FullRange = de265_get_image_full_range_flag(picture) != 0;
    }
    return rule;
}

YCbCrToRgb::YCbCrToRgb(const HevcColourRule& rule) : rule_(rule)
{
    // libheif 1.15's coefficients (nclx.cc), BT.601's where the matrix
    // gives no weights.
    const KrKb k = WeightsOf(rule.Matrix, rule.Primaries);
    // With weights 0.299 and 0.114, this gives 1.402, -0.34414, -0.71414 and 1.772, the same as
    // the fallback below.
    if (k.Kb != 0 || k.Kr != 0) {
        redFromCr_ = 2 * (-k.Kr + 1);
        greenFromCb_ = 2 * k.Kb * (-k.Kb + 1) / (k.Kb + k.Kr - 1);
        greenFromCr_ = 2 * k.Kr * (-k.Kr + 1) / (k.Kb + k.Kr - 1);
        blueFromCb_ = 2 * (-k.Kb + 1);
    } else {
        redFromCr_ = 1.402f;
        greenFromCb_ = -0.344136f;
        greenFromCr_ = -0.714136f;
        blueFromCb_ = 1.772f;
    }
}

void YCbCrToRgb::Row(const YCbCrPlanes& planes, int y, int x0, int x1, std::uint8_t* out, std::uint16_t* out16) const
{
    const int bits = planes.Bits;
    const std::uint8_t* rowY = planes.Plane[0] + std::ptrdiff_t(planes.Stride[0]) * y;
    // Grey planes are full size, so they use y itself; chroma uses the subsampled row.
    const int at = planes.Grey ? y : y >> planes.ShiftY;
    const std::uint8_t* rowCb = planes.Plane[1] + std::ptrdiff_t(planes.Stride[1]) * at;
    const std::uint8_t* rowCr = planes.Plane[2] + std::ptrdiff_t(planes.Stride[2]) * at;
    const auto sample = [bits](const std::uint8_t* row, int x) {
        return bits > 8 ? SampleAt<std::uint16_t>(row, x) : SampleAt<std::uint8_t>(row, x);
    };
    // Only the buffer matching the depth is written, so the caller must pass out for 8 bits and
    // out16 for deeper planes.
    const auto put = [&](int i, int c, int value) {
        if (bits > 8)
            out16[i * 3 + c] = std::uint16_t(value);
        else
            out[i * 3 + c] = std::uint8_t(value);
    };
    if (planes.Grey) {
        // libheif hands a grey picture over as it was decoded.
        for (int x = x0; x < x1; ++x) {
            const int v = sample(rowY, x);
            for (int c = 0; c < 3; ++c)
                put(x - x0, c, v);
        }
        return;
    }
    // For 8 bits: half 128, largest 255, offset 16; for 10 bits: 512, 1023 and 64.
    const int half = 1 << (bits - 1);
    const std::int32_t largest = (1 << bits) - 1;
    const int limitedOffset = 16 << (bits - 8);
    const float limitedOffsetF = float(limitedOffset);
    for (int x = x0; x < x1; ++x) {
        const int cx = x >> planes.ShiftX;
        const int i = x - x0;
        // Matrix 0 keeps G in the Y plane, B in Cb and R in Cr; output is R, G, B.
        if (rule_.Matrix == 0) {
            // Green, blue and red stored as they are.
            const int g = sample(rowY, x), b = sample(rowCb, cx), r = sample(rowCr, cx);
            if (rule_.FullRange) {
                put(i, 0, r), put(i, 1, g), put(i, 2, b);
            } else {
                // 8-bit 255 gives (55845 + 128) >> 8 = 218, plus 16 = 234.
                put(i, 0, ((r * 219 + 128) >> 8) + limitedOffset);
                put(i, 1, ((g * 219 + 128) >> 8) + limitedOffset);
                put(i, 2, ((b * 219 + 128) >> 8) + limitedOffset);
            }
            continue;
        }
        float yv = float(sample(rowY, x));
        float cb = float(sample(rowCb, cx) - half);
        float cr = float(sample(rowCr, cx) - half);
        if (!rule_.FullRange) {
            // 8-bit Y 235 becomes 219 × 1.1689 ≈ 255.99, which Clip clamps to 255.
            yv = (yv - limitedOffsetF) * 1.1689f;
            cb = cb * 1.1429f;
            cr = cr * 1.1429f;
        }
        put(i, 0, Clip(yv + redFromCr_ * cr, largest));
        put(i, 1, Clip(yv + greenFromCb_ * cb + greenFromCr_ * cr, largest));
        put(i, 2, Clip(yv + blueFromCb_ * cb, largest));
    }
}

}  // namespace imagesaver::picture
