#include "picture/picture_blur.h"

#include "picture/picture_canvas.h"
#include "picture/picture_layout.h"
#include "picture/picture_resample.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace imagesaver::picture {

namespace {

constexpr int kShrink = 32;      // the blur runs at 1/32 of the control's sides
constexpr int kRadius = 1;       // box radius at that size: 32 pixels at full size
constexpr int kPasses = 3;       // three box blurs come close to a Gaussian
constexpr int kBrightness = 150;  // of 256: the backdrop stays behind the picture

// One box blur of `count` RGB triples in a row at `line` (kept intact),
// edges repeated, into `out`, whose triples are `stride` bytes apart.
void BoxBlurLine(const uchar* line, uchar* out, int count, int stride)
{
    const int window = 2 * kRadius + 1;
    const auto at = [&](int i) { return line + std::size_t(std::clamp(i, 0, count - 1)) * 3; };
    int sum[3] = {0, 0, 0};
    for (int i = -kRadius; i <= kRadius; ++i) {
        for (int c = 0; c < 3; ++c)
            sum[c] += at(i)[c];
    }
    for (int i = 0; i < count; ++i) {
        uchar* dst = out + std::size_t(i) * stride;
        for (int c = 0; c < 3; ++c)
            dst[c] = uchar((sum[c] + window / 2) / window);
        const uchar* leaving = at(i - kRadius);
        const uchar* entering = at(i + kRadius + 1);
        for (int c = 0; c < 3; ++c)
            sum[c] += entering[c] - leaving[c];
    }
}

void BoxBlur(QImage& image)
{
    const int w = image.width(), h = image.height();
    const int bpl = int(image.bytesPerLine());
    std::vector<uchar> line(std::size_t(std::max(w, h)) * 3);
    for (int y = 0; y < h; ++y) {
        uchar* row = image.scanLine(y);
        std::copy(row, row + std::size_t(w) * 3, line.begin());
        BoxBlurLine(line.data(), row, w, 3);
    }
    uchar* bits = image.bits();
    for (int x = 0; x < w; ++x) {
        for (int y = 0; y < h; ++y) {
            const uchar* px = bits + std::size_t(y) * bpl + std::size_t(x) * 3;
            std::copy(px, px + 3, line.begin() + std::size_t(y) * 3);
        }
        BoxBlurLine(line.data(), bits + std::size_t(x) * 3, h, bpl);
    }
}

// The blurred copy enlarged to `size` by bilinear interpolation (pixel
// centres aligned), RGB888 in and out. Qt's smooth enlargement does the same
// at about four times the processor time (spread over its threads), which a
// backdrop built for every picture cannot afford at 4K. Each source row is
// widened once; every output row is then a blend of two widened rows.
// `count` bytes of two rows blended, `wa` and `wb` (of 256) their weights.
// At most 255 * 256 + 128: the sum never leaves 16 bits, so it runs in
// 16-bit vector lanes.
void BlendRows(const uchar* __restrict a, const uchar* __restrict b, uchar* __restrict dst, std::size_t count,
               std::uint16_t wa, std::uint16_t wb)
{
    for (std::size_t i = 0; i < count; ++i)
        dst[i] = uchar(std::uint16_t(std::uint16_t(a[i] * wa) + std::uint16_t(b[i] * wb) + 128) >> 8);
}

// Every how manieth pixel of `part` (of `picture`) along each side, so that
// each pixel of `small` averages about 4 x 4 of them: a picture filling a
// 4K screen has 8 million pixels, and averaging them all would cost more
// than everything else the backdrop takes, for a difference the blur hides.
QImage SamplePart(const QImage& picture, QRect part, QSize small)
{
    const int w = std::min(part.width(), small.width() * 4), h = std::min(part.height(), small.height() * 4);
    QImage sampled(w, h, QImage::Format_RGB888);
    if (sampled.isNull())
        return sampled;
    std::vector<int> columns(static_cast<std::size_t>(w));
    for (int x = 0; x < w; ++x)
        columns[std::size_t(x)] = (part.x() + int((x + 0.5) * part.width() / w)) * 3;
    for (int y = 0; y < h; ++y) {
        const uchar* src = picture.constScanLine(part.y() + int((y + 0.5) * part.height() / h));
        uchar* dst = sampled.scanLine(y);
        for (int x = 0; x < w; ++x) {
            const uchar* px = src + columns[std::size_t(x)];
            dst[x * 3] = px[0];
            dst[x * 3 + 1] = px[1];
            dst[x * 3 + 2] = px[2];
        }
    }
    return sampled;
}

// Pixels inside `covered` are left as they come: the caller draws over them.
QImage EnlargeBilinear(const QImage& small, QSize size, QRect covered)
{
    const int sw = small.width(), sh = small.height(), W = size.width(), H = size.height();
    QImage out(size, QImage::Format_RGB888);
    if (out.isNull())
        return out;
    // Where output position i falls between source positions: the left one
    // and the weight (of 256) of the right one.
    const auto taps = [](int source, int target) {
        std::vector<std::pair<int, int>> list(static_cast<std::size_t>(target));
        for (int i = 0; i < target; ++i) {
            const double at = std::clamp((i + 0.5) * source / target - 0.5, 0.0, double(source - 1));
            const int left = std::min(int(at), source - 1);
            const int weight = left + 1 < source ? int((at - left) * 256 + 0.5) : 0;
            list[std::size_t(i)] = {left, weight};
        }
        return list;
    };
    const auto columns = taps(sw, W);
    const auto rows = taps(sh, H);
    const std::size_t rowValues = std::size_t(W) * 3;
    // The spans of an output row that are drawn: beside `covered` in its
    // rows, the whole row elsewhere; a row covered across is left out.
    const auto spans = [&](int y) {
        std::vector<std::pair<int, int>> list;
        const bool inCovered = y >= covered.top() && y <= covered.bottom();
        if (!inCovered)
            list.push_back({0, W});
        else {
            if (covered.left() > 0)
                list.push_back({0, covered.left()});
            if (covered.right() + 1 < W)
                list.push_back({covered.right() + 1, W});
        }
        return list;
    };
    // Which source rows and columns the drawn spans read.
    std::vector<bool> rowNeeded(std::size_t(sh), false);
    std::vector<std::pair<int, int>> columnSpans;
    for (int y = 0; y < H; ++y) {
        const auto drawn = spans(y);
        if (drawn.empty())
            continue;
        const auto [top, weight] = rows[std::size_t(y)];
        rowNeeded[std::size_t(top)] = true;
        rowNeeded[std::size_t(std::min(top + 1, sh - 1))] = true;
        if (columnSpans.size() < drawn.size() || drawn.front().second - drawn.front().first == W)
            columnSpans = drawn;
    }
    // Each needed source row widened once, kept to 8 bits so the blend of
    // two rows runs in 16-bit lanes.
    std::vector<uchar> widened(std::size_t(sh) * rowValues);
    for (int y = 0; y < sh; ++y) {
        if (!rowNeeded[std::size_t(y)])
            continue;
        const uchar* src = small.constScanLine(y);
        uchar* dst = widened.data() + std::size_t(y) * rowValues;
        for (const auto& [from, to] : columnSpans) {
            for (int x = from; x < to; ++x) {
                const auto [left, weight] = columns[std::size_t(x)];
                const uchar* a = src + std::size_t(left) * 3;
                const uchar* b = weight > 0 ? a + 3 : a;
                for (int c = 0; c < 3; ++c)
                    dst[std::size_t(x) * 3 + c] = uchar((a[c] * (256 - weight) + b[c] * weight + 128) >> 8);
            }
        }
    }
    for (int y = 0; y < H; ++y) {
        const auto [top, weight] = rows[std::size_t(y)];
        const uchar* a = widened.data() + std::size_t(top) * rowValues;
        const uchar* b = weight > 0 ? a + rowValues : a;
        const std::uint16_t wa = std::uint16_t(256 - weight), wb = std::uint16_t(weight);
        uchar* dst = out.scanLine(y);
        for (const auto& [from, to] : spans(y)) {
            const std::size_t at = std::size_t(from) * 3;
            BlendRows(a + at, b + at, dst + at, std::size_t(to - from) * 3, wa, wb);
        }
    }
    return out;
}

}  // namespace

QSize BackdropBlurSize(QSize control)
{
    return QSize(std::max(1, (control.width() + kShrink - 1) / kShrink),
                 std::max(1, (control.height() + kShrink - 1) / kShrink));
}

QImage BlurredBackdrop(const QImage& picture, QSize control, QRect covered)
{
    if (picture.isNull() || control.isEmpty())
        return QImage();
    const QImage rgb = ToRgb888(picture);
    const QSize small = BackdropBlurSize(control);
    // The part of the picture that covers the control, read in place.
    const QRect part = CoverPart(rgb.size(), control);
    if (part.isEmpty())
        return QImage();
    const QImage sampled = SamplePart(rgb, part, small);
    if (sampled.isNull())
        return QImage();
    QImage blurred = sampled.width() >= small.width() && sampled.height() >= small.height()
                         ? ShrinkPicture(sampled, small)
                         : ToRgb888(sampled.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    if (blurred.isNull())
        return QImage();
    for (int pass = 0; pass < kPasses; ++pass)
        BoxBlur(blurred);
    const int rowBytes = blurred.width() * 3;
    for (int y = 0; y < blurred.height(); ++y) {
        uchar* row = blurred.scanLine(y);
        for (int i = 0; i < rowBytes; ++i)
            row[i] = uchar((row[i] * kBrightness) >> 8);
    }
    return EnlargeBilinear(blurred, control, covered.intersected(QRect(QPoint(0, 0), control)));
}

}  // namespace imagesaver::picture
