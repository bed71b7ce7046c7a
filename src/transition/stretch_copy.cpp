#include "transition/stretch_copy.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace imagesaver::transition {

#if defined(__x86_64__)
#include <immintrin.h>
#endif

// The stretch works with a precomputed map from each visible destination
// column to the byte offset of its source pixel, and one source row per
// destination row; consecutive destination rows that share a source row are
// copied from the row just written. Unscaled, unmirrored rows of the same pixel
// format are single memcpy calls.

namespace {

bool Is32Bit(QImage::Format f)
{
    return f == QImage::Format_RGB32 || f == QImage::Format_ARGB32 || f == QImage::Format_ARGB32_Premultiplied;
}

bool Supported(const QImage& image) { return IsFrameFormat(image); }

int BytesPerPixel(const QImage& image) { return FrameBytesPerPixel(image); }

// Maps destination pixels [0, extent) of a span that starts at `origin` onto
// [s0, s0 + sw). Only the pixels inside [lo, hi) are kept; `first` receives
// the first kept destination coordinate. Returns the source coordinates.
std::vector<int> SpanMap(int origin, int extent, bool mirrored, int s0, int sw, int lo, int hi, int& first)
{
    const int begin = std::max(0, lo - origin);
    const int end = std::min(extent, hi - origin);
    first = origin + begin;
    std::vector<int> map;
    if (end <= begin)
        return map;
    map.resize(static_cast<size_t>(end - begin));
    const std::int64_t twice = 2 * static_cast<std::int64_t>(extent);
    for (int i = begin; i < end; ++i) {
        const std::int64_t k = mirrored ? extent - 1 - i : i;
        map[static_cast<size_t>(i - begin)] = s0 + static_cast<int>((2 * k * sw + sw) / twice);
    }
    return map;
}

inline std::uint32_t Load(const uchar* p, int bpp)
{
    if (bpp == 3)
        return (std::uint32_t(p[0]) << 16) | (std::uint32_t(p[1]) << 8) | p[2];
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v & 0xFFFFFFu;
}

inline void Store(uchar* p, int bpp, std::uint32_t rgb)
{
    if (bpp == 3) {
        p[0] = uchar(rgb >> 16);
        p[1] = uchar(rgb >> 8);
        p[2] = uchar(rgb);
    } else {
        const std::uint32_t v = 0xFF000000u | rgb;
        std::memcpy(p, &v, 4);
    }
}

// One row of RGB888 pixels gathered through a column map (offsets in bytes).
// All but the last pixel are moved as 4-byte words; the extra byte lands on
// the next destination pixel, which is written right after. `safeTail` says
// whether reading one byte past any mapped source pixel stays inside the image.
void GatherRow888(uchar* d, const uchar* s, const int* offsets, size_t n, bool safeTail)
{
    size_t j = 0;
    if (safeTail && n > 1) {
        for (; j + 1 < n; ++j) {
            std::uint32_t v;
            std::memcpy(&v, s + offsets[j], 4);
            std::memcpy(d + 3 * j, &v, 4);
        }
    }
    for (; j < n; ++j) {
        const uchar* p = s + offsets[j];
        uchar* q = d + 3 * j;
        q[0] = p[0];
        q[1] = p[1];
        q[2] = p[2];
    }
}

// RGB888 bytes R, G, B read as a little-endian word hold 0x..BBGGRR; the
// byte swap turns that into 0xRRGGBB.. so one shift gives the 32-bit pixel.
// The last pixel is read bytewise so no read passes the end of the row.
#if defined(__x86_64__)
// Four pixels per 16-byte shuffle; used when the processor has SSSE3. Long
// rows go out with streaming stores: the paint buffer is not read again
// until it is copied to the screen, and not pulling it into the cache first
// saves a third of the memory traffic on large frames.
__attribute__((target("ssse3"))) size_t Rgb888ToRgb32Ssse3(uchar* d, const uchar* s, size_t n)
{
    const __m128i order = _mm_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1);
    const __m128i alpha = _mm_set1_epi32(int(0xFF000000u));
    size_t j = 0;
    if (n >= 2048 && (reinterpret_cast<std::uintptr_t>(d) & 15) == 0) {
        for (; j + 6 <= n; j += 4) {  // a 16-byte load covers 5 1/3 pixels
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 3 * j));
            _mm_stream_si128(reinterpret_cast<__m128i*>(d + 4 * j), _mm_or_si128(_mm_shuffle_epi8(v, order), alpha));
        }
        _mm_sfence();
        return j;
    }
    for (; j + 6 <= n; j += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 3 * j));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * j), _mm_or_si128(_mm_shuffle_epi8(v, order), alpha));
    }
    return j;
}
const bool kHaveSsse3 = __builtin_cpu_supports("ssse3");
#endif

void ConvertRow(uchar* __restrict d, int dbpp, const uchar* __restrict s, int sbpp, size_t n)
{
    if (sbpp == 3 && dbpp == 4) {
        size_t j = 0;
#if defined(__x86_64__)
        if (kHaveSsse3)
            j = Rgb888ToRgb32Ssse3(d, s, n);
#endif
        for (; j + 1 < n; ++j) {
            std::uint32_t v;
            std::memcpy(&v, s + 3 * j, 4);
            const std::uint32_t px = 0xFF000000u | (__builtin_bswap32(v) >> 8);
            std::memcpy(d + 4 * j, &px, 4);
        }
        for (; j < n; ++j) {
            const uchar* p = s + 3 * j;
            const std::uint32_t px = 0xFF000000u | (std::uint32_t(p[0]) << 16) | (std::uint32_t(p[1]) << 8) | p[2];
            std::memcpy(d + 4 * j, &px, 4);
        }
        return;
    }
    if (sbpp == 4 && dbpp == 3) {
        for (size_t j = 0; j < n; ++j) {
            std::uint32_t v;
            std::memcpy(&v, s + 4 * j, 4);
            d[3 * j] = uchar(v >> 16);
            d[3 * j + 1] = uchar(v >> 8);
            d[3 * j + 2] = uchar(v);
        }
        return;
    }
    std::memcpy(d, s, n * size_t(sbpp));
}

}  // namespace

bool IsFrameFormat(const QImage& image)
{
    return !image.isNull() && (image.format() == QImage::Format_RGB888 || Is32Bit(image.format()));
}

int FrameBytesPerPixel(const QImage& image) { return image.format() == QImage::Format_RGB888 ? 3 : 4; }

void CopyPixels(uchar* d, int dbpp, const uchar* s, int sbpp, size_t n) { ConvertRow(d, dbpp, s, sbpp, n); }

void CopyFrame(QImage& target, const QImage& source)
{
    StretchCopy(target, FrameRect::OfSize(source.width(), source.height()), source,
                FrameRect::OfSize(source.width(), source.height()));
}

void CopyFrameAround(QImage& target, const QImage& source, const FrameRect& hole)
{
    const FrameRect all = FrameRect::OfSize(std::min(target.width(), source.width()),
                                            std::min(target.height(), source.height()));
    const FrameRect h = hole.Normalized().Intersected(all);
    if (h.IsEmpty()) {
        CopyFrame(target, source);
        return;
    }
    const FrameRect parts[] = {
        {0, 0, all.Right, h.Top},
        {0, h.Bottom, all.Right, all.Bottom},
        {0, h.Top, h.Left, h.Bottom},
        {h.Right, h.Top, all.Right, h.Bottom},
    };
    for (const FrameRect& r : parts)
        if (!r.IsEmpty())
            StretchCopy(target, r, source, r);
}

void StretchCopy(QImage& target, const FrameRect& dest, const QImage& source, const FrameRect& src)
{
    StretchCopyClipped(target, dest, source, src, FrameRect::OfSize(target.width(), target.height()));
}

void StretchCopyClipped(QImage& target, const FrameRect& dest, const QImage& source, const FrameRect& src,
                        const FrameRect& clip)
{
    if (!Supported(target) || !Supported(source))
        return;
    const FrameRect visible = clip.Normalized().Intersected(FrameRect::OfSize(target.width(), target.height()));
    if (visible.IsEmpty())
        return;
    const FrameRect s = src.Normalized().Intersected(FrameRect::OfSize(source.width(), source.height()));
    const int dw = dest.Width(), dh = dest.Height();
    if (s.IsEmpty() || dw == 0 || dh == 0)
        return;
    const int aw = dw < 0 ? -dw : dw, ah = dh < 0 ? -dh : dh;
    int x0 = 0, y0 = 0;
    const std::vector<int> cols = SpanMap(std::min(dest.Left, dest.Right), aw, dw < 0, s.Left, s.Width(),
                                          visible.Left, visible.Right, x0);
    const std::vector<int> rows = SpanMap(std::min(dest.Top, dest.Bottom), ah, dh < 0, s.Top, s.Height(),
                                          visible.Top, visible.Bottom, y0);
    if (cols.empty() || rows.empty())
        return;

    const int sbpp = BytesPerPixel(source), dbpp = BytesPerPixel(target);
    const size_t n = cols.size();
    const bool contiguous = dw > 0 && cols.back() - cols.front() + 1 == int(n);
    std::vector<int> offsets;
    if (!contiguous) {
        offsets.resize(n);
        for (size_t j = 0; j < n; ++j)
            offsets[j] = cols[j] * sbpp;
    }
    // Reading a 4-byte word at the last pixel of a row spills into the next
    // row, which exists for every source row but the last.
    const int maxCol = contiguous ? cols.back() : *std::max_element(cols.begin(), cols.end());
    const bool wordFits = (maxCol + 1) * 3 + 1 <= int(source.bytesPerLine());

    const uchar* srcBits = source.constBits();
    const qsizetype srcStride = source.bytesPerLine();
    int previous = -1;
    uchar* previousRow = nullptr;
    for (size_t i = 0; i < rows.size(); ++i) {
        uchar* d = target.scanLine(y0 + int(i)) + size_t(x0) * size_t(dbpp);
        const int sy = rows[i];
        if (sy == previous) {
            std::memcpy(d, previousRow, n * size_t(dbpp));
            continue;
        }
        const uchar* srow = srcBits + srcStride * sy;
        if (contiguous) {
            ConvertRow(d, dbpp, srow + size_t(cols.front()) * size_t(sbpp), sbpp, n);
        } else if (sbpp == 3 && dbpp == 3) {
            GatherRow888(d, srow, offsets.data(), n, wordFits || sy + 1 < source.height());
        } else {
            for (size_t j = 0; j < n; ++j)
                Store(d + j * size_t(dbpp), dbpp, Load(srow + offsets[j], sbpp));
        }
        previous = sy;
        previousRow = d;
    }
}

void FillFrameRect(QImage& target, const FrameRect& rect, const QColor& color)
{
    if (!Supported(target))
        return;
    const FrameRect r = rect.Normalized().Intersected(FrameRect::OfSize(target.width(), target.height()));
    if (r.IsEmpty())
        return;
    const std::uint32_t rgb = color.rgb() & 0xFFFFFFu;
    const int bpp = BytesPerPixel(target);
    uchar* first = target.scanLine(r.Top) + size_t(r.Left) * size_t(bpp);
    for (int j = 0; j < r.Width(); ++j)
        Store(first + size_t(j) * size_t(bpp), bpp, rgb);
    const size_t bytes = size_t(r.Width()) * size_t(bpp);
    for (int y = r.Top + 1; y < r.Bottom; ++y)
        std::memcpy(target.scanLine(y) + size_t(r.Left) * size_t(bpp), first, bytes);
}

}  // namespace imagesaver::transition
