#include "transition/pixel_styles.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/debug_log.h"

namespace {

// new = old * (100 - p) div 100 + picture * p div 100, each term truncated on
// its own. Written as a plain byte loop in 16-bit arithmetic (the products
// stay below 25600) so the compiler turns the division by the constant into
// vector multiplies.
void CrossFade(QImage& screen, const QImage& picture, int p)
{
    const std::uint16_t keep = static_cast<std::uint16_t>(100 - p), take = static_cast<std::uint16_t>(p);
    const int rowBytes = screen.width() * 3;
    for (int r = 0; r < screen.height(); ++r) {
        std::uint8_t* __restrict out = screen.scanLine(r);
        const std::uint8_t* __restrict in = picture.constScanLine(r);
        for (int i = 0; i < rowBytes; ++i) {
            const std::uint16_t a = static_cast<std::uint16_t>(out[i] * keep) / 100;
            const std::uint16_t b = static_cast<std::uint16_t>(in[i] * take) / 100;
            out[i] = static_cast<std::uint8_t>(a + b);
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
// row only, so both are taken from per-frame tables; the sums and roundings
// are the same operations on the same doubles as the formula, so the result
// is bit for bit the formula's.
void RotateIn(QImage& screen, const QImage& picture, int cx, int cy, double theta)
{
    const double s = std::sin(theta), c = std::cos(theta);
    const int W = screen.width(), H = screen.height();
    const int PW = picture.width(), PH = picture.height();
    std::vector<double> colC(W), colS(W);
    for (int m = 0; m < W; ++m) {
        const double dx = m - cx;
        colC[m] = dx * c;
        colS[m] = dx * s;
    }
    std::vector<int> sxs(W), sys(W);
    for (int r = 0; r < H; ++r) {
        const double dy = r - cy;
        const double rowS = dy * s, rowC = dy * c;
        for (int m = 0; m < W; ++m) {
            sxs[m] = cx + RoundEven(colC[m] - rowS);
            sys[m] = cy + RoundEven(colS[m] + rowC);
        }
        std::uint8_t* out = screen.scanLine(r);
        for (int m = 0; m < W; ++m) {
            const int sx = sxs[m], sy = sys[m];
            if (static_cast<unsigned>(sx) < static_cast<unsigned>(PW) && static_cast<unsigned>(sy) < static_cast<unsigned>(PH)) {
                const std::uint8_t* src = picture.constScanLine(sy) + sx * 3;
                out[m * 3] = src[0];
                out[m * 3 + 1] = src[1];
                out[m * 3 + 2] = src[2];
            }
        }
    }
}

} // namespace

void RenderPixelStyle(int style, QImage& screen, const QImage& incoming, const FrameGeometry& g)
{
    if (screen.size() != incoming.size() || screen.format() != QImage::Format_RGB888
        || incoming.format() != QImage::Format_RGB888) {
        DebugLog("transition", "pixel style skipped: frames differ in size or format");
        return;
    }
    const int p = std::clamp(g.p, 0, 100);
    if (style == 118) {
        CrossFade(screen, incoming, p);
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
