#include "transition/pixel_styles.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/debug_log.h"
#include "transition/stretch_copy.h"

namespace imagesaver::transition {

// The AVX2 copy is chosen by a resolver that runs while the program is being
// loaded, before ThreadSanitizer's runtime is up; its instrumented code would
// crash there, so a ThreadSanitizer build has the default copy only.
#if defined(__SANITIZE_THREAD__)
#define IMAGESAVER_AVX2_CLONE
#else
#define IMAGESAVER_AVX2_CLONE __attribute__((target_clones("avx2", "default")))
#endif

namespace {

// new = old * (100 - p) div 100 + picture * p div 100, each term truncated on
// its own. The products stay below 25600, so a 16-bit lane holds them, and
// v div 100 is (v * 5243) >> 19 exactly in that range (5243 / 2^19 exceeds
// 1/100 by less than 1/(100 * 25600)); written this way the compiler turns
// the byte loop into 16-bit vector multiplies.
inline std::uint8_t Blend(std::uint8_t old, std::uint8_t picture, std::uint16_t keep, std::uint16_t take)
{
    const std::uint16_t x = static_cast<std::uint16_t>(old * keep);
    const std::uint16_t y = static_cast<std::uint16_t>(picture * take);
    const std::uint16_t a = static_cast<std::uint16_t>((std::uint32_t(x) * 5243u) >> 16) >> 3;
    const std::uint16_t b = static_cast<std::uint16_t>((std::uint32_t(y) * 5243u) >> 16) >> 3;
    return static_cast<std::uint8_t>(a + b);
}

// One row of the fade, in place (`out` holds the old row). Also built for
// AVX2 where the processor has it (twice the bytes per instruction; the same
// integer results).
IMAGESAVER_AVX2_CLONE void CrossFadeRowInPlace(std::uint8_t* __restrict out, const std::uint8_t* __restrict in,
                                               int bytes, std::uint16_t keep, std::uint16_t take)
{
    for (int i = 0; i < bytes; ++i)
        out[i] = Blend(out[i], in[i], keep, take);
}

// One row of the fade from two rows into a third.
IMAGESAVER_AVX2_CLONE void CrossFadeRow(std::uint8_t* __restrict out, const std::uint8_t* __restrict old,
                                        const std::uint8_t* __restrict in, int bytes, std::uint16_t keep,
                                        std::uint16_t take)
{
    for (int i = 0; i < bytes; ++i)
        out[i] = Blend(old[i], in[i], keep, take);
}

// 32-bit pixels are opaque: the blend of two alpha bytes of 255 may come
// out at 254.
void MakeOpaque(std::uint8_t* row, int pixels)
{
    for (int i = 0; i < pixels; ++i) {
        std::uint32_t v;
        std::memcpy(&v, row + 4 * i, 4);
        v |= 0xFF000000u;
        std::memcpy(row + 4 * i, &v, 4);
    }
}

// `pixels` pixels of `frame`'s row `r` from column `x`, in `bpp` bytes per
// pixel: the frame's own, or converted into `scratch`.
const std::uint8_t* PixelsAs(int bpp, const QImage& frame, int r, int x, int pixels, std::uint8_t* scratch)
{
    const int fbpp = FrameBytesPerPixel(frame);
    const std::uint8_t* row = frame.constScanLine(r) + size_t(x) * size_t(fbpp);
    if (fbpp == bpp)
        return row;
    CopyPixels(scratch, bpp, row, fbpp, size_t(pixels));
    return scratch;
}

void CrossFade(QImage& screen, const QImage& outgoing, const QImage& picture, int p)
{
    const std::uint16_t keep = static_cast<std::uint16_t>(100 - p), take = static_cast<std::uint16_t>(p);
    const int bpp = FrameBytesPerPixel(screen);
    const int W = screen.width();
    const bool inPlace = &outgoing == &screen;
    // The two pictures are blended in the incoming picture's format and the
    // result converted to the frame's where they differ, a piece of a row at
    // a time, so that a converted piece is still in the cache when it is
    // used.
    const int ibpp = FrameBytesPerPixel(picture);
    constexpr int kPiece = 512;
    std::uint8_t oldPiece[kPiece * 4], newPiece[kPiece * 4], blended[kPiece * 4];
    for (int r = 0; r < screen.height(); ++r) {
        std::uint8_t* row = screen.scanLine(r);
        for (int x = 0; x < W; x += kPiece) {
            const int n = std::min(kPiece, W - x);
            std::uint8_t* out = row + size_t(x) * size_t(bpp);
            if (inPlace) {
                CrossFadeRowInPlace(out, PixelsAs(bpp, picture, r, x, n, newPiece), n * bpp, keep, take);
                if (bpp == 4)
                    MakeOpaque(out, n);
                continue;
            }
            const std::uint8_t* in = picture.constScanLine(r) + size_t(x) * size_t(ibpp);
            const std::uint8_t* old = PixelsAs(ibpp, outgoing, r, x, n, oldPiece);
            if (ibpp == bpp) {
                CrossFadeRow(out, old, in, n * bpp, keep, take);
                if (bpp == 4)
                    MakeOpaque(out, n);
            } else {
                CrossFadeRow(blended, old, in, n * ibpp, keep, take);
                if (ibpp == 4)
                    MakeOpaque(blended, n);
                CopyPixels(out, bpp, blended, ibpp, size_t(n));
            }
        }
    }
}

// Round to nearest, halves to even, for |v| < 2^51: adding 1.5 * 2^52 leaves
// no fraction bits, so the addition itself rounds under the default rounding
// mode, and removing the constant again is exact. Unlike a call to
// nearbyint this vectorises with plain SSE2. (Without -ffast-math the
// compiler may not fold the pair away.)
inline int RoundEven(double v)
{
    constexpr double kMagic = 6755399441055744.0;
    return static_cast<int>((v + kMagic) - kMagic);
}

// Each screen pixel (m, r) takes the picture pixel at its offset from the
// pivot turned by theta:
//   sx = cx + round(dx c - dy s), sy = cy + round(dx s + dy c).
// The products dx*c and dx*s depend on the column only, dy*s and dy*c on the
// row only, so both come from per-frame tables; the sums and roundings are
// the same operations on the same doubles as the formula, so the result is
// bit for bit the formula's.
//
// With 0 <= theta <= pi/2, c and s are not negative, so along a row sx and sy
// never decrease (rounded products of a growing dx, plus a constant). The
// columns whose source lies inside the picture therefore form one interval,
// found by binary search; only those are computed, without bounds checks.
// Rows are walked in tiles so the turned source reads stay in cache.
void RotateIn(QImage& screen, const QImage& picture, int cx, int cy, double theta)
{
    const double s = std::sin(theta), c = std::cos(theta);
    const int W = screen.width(), H = screen.height();
    const int PW = picture.width(), PH = picture.height();
    if (!(s >= 0 && c >= 0))
        return;
    std::vector<double> colC(W), colS(W);
    for (int m = 0; m < W; ++m) {
        const double dx = m - cx;
        colC[m] = dx * c;
        colS[m] = dx * s;
    }
    std::vector<int> first(H), last(H);
    for (int r = 0; r < H; ++r) {
        const double dy = r - cy;
        const double rowS = dy * s, rowC = dy * c;
        auto sx = [&](int m) { return cx + RoundEven(colC[m] - rowS); };
        auto sy = [&](int m) { return cy + RoundEven(colS[m] + rowC); };
        // first column in 0..W whose value reaches v
        auto reach = [W](auto f, int v) {
            int lo = 0, hi = W;
            while (lo < hi) {
                const int mid = lo + (hi - lo) / 2;
                if (f(mid) >= v)
                    hi = mid;
                else
                    lo = mid + 1;
            }
            return lo;
        };
        first[r] = std::max(reach(sx, 0), reach(sy, 0));
        last[r] = std::max(first[r], std::min(reach(sx, PW), reach(sy, PH)));
    }

    // The source byte offset sy * stride + sx * bpp is formed in doubles (all
    // terms are integers well inside 2^53, so it is exact) and converted once.
    const qsizetype srcBytes = picture.sizeInBytes();
    if (srcBytes > INT_MAX)
        return;
    const int sbpp = FrameBytesPerPixel(picture), dbpp = FrameBytesPerPixel(screen);
    const uchar* src = picture.constBits();
    const double srcStride = static_cast<double>(picture.bytesPerLine());
    const double base = cy * srcStride + cx * double(sbpp);
    uchar* dst = screen.bits();
    const qsizetype dstStride = screen.bytesPerLine();
    constexpr double kMagic = 6755399441055744.0;  // see RoundEven
    constexpr int kTileRows = 32, kTileCols = 128;
    int offsets[kTileCols];
    for (int r0 = 0; r0 < H; r0 += kTileRows)
        for (int t0 = 0; t0 < W; t0 += kTileCols)
            for (int r = r0; r < std::min(H, r0 + kTileRows); ++r) {
                const int m0 = std::max(first[r], t0), m1 = std::min(last[r], t0 + kTileCols);
                if (m0 >= m1)
                    continue;
                const double dy = r - cy;
                const double rowS = dy * s, rowC = dy * c;
                const int n = m1 - m0;
                const double* __restrict cc = colC.data() + m0;
                const double* __restrict cs = colS.data() + m0;
                for (int k = 0; k < n; ++k) {
                    const double rx = ((cc[k] - rowS) + kMagic) - kMagic;
                    const double ry = ((cs[k] + rowC) + kMagic) - kMagic;
                    offsets[k] = static_cast<int>(base + ry * srcStride + rx * double(sbpp));
                }
                uchar* out = dst + r * dstStride + m0 * dbpp;
                if (sbpp == 3 && dbpp == 3) {
                    // Four-byte moves: the extra byte written lands on the
                    // next pixel, which is written right after; the last
                    // pixel of the run, and a source pixel at the very end of
                    // the picture, move three bytes.
                    int k = 0;
                    for (; k + 1 < n; ++k) {
                        std::uint32_t v = 0;
                        const qsizetype o = offsets[k];
                        std::memcpy(&v, src + o, o + 4 <= srcBytes ? 4 : 3);
                        std::memcpy(out + k * 3, &v, 4);
                    }
                    std::memcpy(out + k * 3, src + offsets[k], 3);
                } else if (sbpp == dbpp) {
                    for (int k = 0; k < n; ++k)
                        std::memcpy(out + k * 4, src + offsets[k], 4);
                } else {
                    for (int k = 0; k < n; ++k)
                        CopyPixels(out + k * dbpp, dbpp, src + offsets[k], sbpp, 1);
                }
            }
}

} // namespace

void RenderPixelStyle(int style, QImage& screen, const QImage& outgoing, const QImage& incoming,
                      const FrameGeometry& g)
{
    if (screen.size() != incoming.size() || screen.size() != outgoing.size() || !IsFrameFormat(screen)
        || !IsFrameFormat(incoming) || !IsFrameFormat(outgoing)) {
        platform::DebugLog("transition", "pixel style skipped: frames differ in size or format");
        return;
    }
    const int p = std::clamp(g.p, 0, 100);
    if (style == 118) {
        CrossFade(screen, outgoing, incoming, p);
        return;
    }
    if (style < 119 || style > 122)
        return;
    // theta = (100 - p) * pi / 200, worked out in extended precision.
    const long double pi = 3.141592653589793238462643383279502884L;
    const double theta = static_cast<double>(pi * (100 - p) / 200);
    const int W = g.W, H = g.H;
    const int cx = (style == 119 || style == 120) ? -1 : W;
    const int cy = (style == 119 || style == 121) ? -1 : H;
    RotateIn(screen, incoming, cx, cy, theta);
}

}  // namespace imagesaver::transition
