/*
 * Picks and draws the slow drift of a held picture. ChooseMotionPath draws two framings at random,
 * TMotionPath::At blends between them for each frame, and RenderMotionFrame scales the current
 * framing of the composed picture onto the target. OverlayPixels records once the caption pixels
 * that differ between the picture with and without its caption. PutOverlay copies them back after
 * every render, which keeps the caption still. The overlay must come from images of the targets'
 * depth, since PutOverlay skips it when the bytes per pixel differ.
 */
#include "picture/slow_motion.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace imagesaver::picture {

namespace {

double Uniform(std::mt19937& random, double low, double high)
{
    // A fresh distribution per call draws one value in [low, high); only the shared engine carries
    // state, so the order of calls fixes the sequence for a given seed.
    return std::uniform_real_distribution<double>(low, high)(random);
}

// Where the framings of both ends start along one axis: inside the photo
// when every framing of the path fits in it, else centred on the photo, kept
// inside the frame (a photo placed off centre).
std::pair<double, double> PlaceAlong(double frame, double pictureStart, double pictureLength, double length0,
                                     double length1, std::mt19937& random)
{
    // Only when the larger framing fits are both random offset ranges non-negative; e.g. a photo
    // 1000 wide with framings 960 and 800 lets the first start 0..40 and the second 0..200 past
    // pictureStart.
    if (std::max(length0, length1) <= pictureLength) {
        const double start0 = pictureStart + Uniform(random, 0.0, pictureLength - length0);
        const double start1 = pictureStart + Uniform(random, 0.0, pictureLength - length1);
        return {start0, start1};
    }
    const double centre = pictureStart + pictureLength / 2;
    // The upper bound frame - length is not negative because every framing is at most the frame's
    // size (zoom at least 1); e.g. frame 1000, length 960, centre 200 gives 200 - 480 = -280,
    // raised to 0.
    const auto centred = [&](double length) { return std::clamp(centre - length / 2, 0.0, frame - length); };
    return {centred(length0), centred(length1)};
}

}  // namespace

QRectF TMotionPath::At(double t) const
{
    // Clamping keeps the framing between the two ends even when a caller's time runs past the
    // hold.
    t = std::clamp(t, 0.0, 1.0);
    // Each edge moves linearly; e.g. t = 0.5 between a left of 0 and one of 100 gives 50.
    const auto mix = [t](double a, double b) { return a + (b - a) * t; };
    return QRectF(QPointF(mix(Start.left(), End.left()), mix(Start.top(), End.top())),
                  QPointF(mix(Start.right(), End.right()), mix(Start.bottom(), End.bottom())));
}

double TMotionPath::LargestShift(QSize frame) const
{
    // An empty end would make the division below by a zero width, so no shift is reported.
    if (frame.isEmpty() || Start.isEmpty() || End.isEmpty())
        return 0;
    // The point at frame position s shows the picture at Start.left() + s *
    // Start.width() / W first; at the end that picture point is at its
    // distance from End.left(), scaled by End's zoom.
    const auto moved = [](double s, double length, double start0, double length0, double start1, double length1) {
        const double point = start0 + s * length0 / length;
        // Maps the picture point back to frame pixels at the end framing and subtracts its start
        // s; e.g. W 100, Start left 0 width 100, End left 10 width 50: the corner s = 100 shows
        // point 100, which ends at (100 - 10) * 100 / 50 = 180, a shift of 80.
        return (point - start1) * length / length1 - s;
    };
    const double W = frame.width(), H = frame.height();
    double largest = 0;
    for (const double x : {0.0, W}) {
        for (const double y : {0.0, H}) {
            const double dx = moved(x, W, Start.left(), Start.width(), End.left(), End.width());
            const double dy = moved(y, H, Start.top(), Start.height(), End.top(), End.height());
            // The x and y shifts of a corner combine with hypot into one straight-line distance.
            largest = std::max(largest, std::hypot(dx, dy));
        }
    }
    return largest;
}

std::optional<TMotionPath> ChooseMotionPath(QSize frame, QRect picture, QSize screen, std::mt19937& random)
{
    // Clipping to the frame keeps the placement below inside the composed picture even when the
    // given photo rectangle spills past its edge.
    picture = picture.intersected(QRect(QPoint(), frame));
    if (frame.isEmpty() || picture.isEmpty())
        return std::nullopt;
    if (picture.width() < screen.width() && picture.height() < screen.height())
        return std::nullopt;
    // One end close to the whole frame, the other near the closest zoom, so
    // that every hold visibly moves; which one comes first is drawn too.
    double zoom0 = Uniform(random, 1.0, 1.04);
    // E.g. with kMaxMotionZoom 1.2 the close end lies in 1.14..1.2, so its framing spans at most
    // 1/1.14, about 88%, of the frame.
    double zoom1 = Uniform(random, kMaxMotionZoom - 0.06, kMaxMotionZoom);
    if (std::uniform_int_distribution<int>(0, 1)(random) == 1)
        std::swap(zoom0, zoom1);
    const double W = frame.width(), H = frame.height();
    // The axes are placed independently, so one may keep the framings inside the photo while the
    // other centres them.
    const auto [x0, x1] = PlaceAlong(W, picture.x(), picture.width(), W / zoom0, W / zoom1, random);
    const auto [y0, y1] = PlaceAlong(H, picture.y(), picture.height(), H / zoom0, H / zoom1, random);
    return TMotionPath{QRectF(x0, y0, W / zoom0, H / zoom0), QRectF(x1, y1, W / zoom1, H / zoom1)};
}

TOverlayPixels OverlayPixels(const QImage& with, const QImage& without)
{
    TOverlayPixels overlay;
    // Pixels are compared whole bytes at a time, so a format with less than a byte per pixel
    // yields an empty overlay, which puts nothing back.
    if (with.isNull() || with.size() != without.size() || with.format() != without.format() || with.depth() % 8 != 0)
        return overlay;
    const int bytes = with.depth() / 8;
    overlay.BytesPerPixel = bytes;
    const auto rowBytes = static_cast<std::size_t>(with.width()) * static_cast<std::size_t>(bytes);
    for (int y = 0; y < with.height(); ++y) {
        const uchar* a = with.constScanLine(y);
        const uchar* b = without.constScanLine(y);
        // An identical row is passed over with one comparison before any per-pixel scan.
        if (std::memcmp(a, b, rowBytes) == 0)
            continue;
        int x = 0;
        while (x < with.width()) {
            // Each pass skips equal pixels, then gathers the following differing ones into one
            // run; e.g. a row differing at pixels 3..5 gives X 3, Length 3, and appends those 3 *
            // bytes bytes of `with`.
            while (x < with.width() && std::memcmp(a + x * bytes, b + x * bytes, bytes) == 0)
                ++x;
            const int start = x;
            while (x < with.width() && std::memcmp(a + x * bytes, b + x * bytes, bytes) != 0)
                ++x;
            if (x > start) {
                overlay.Runs.push_back(TPixelRun{y, start, x - start});
                overlay.Pixels.insert(overlay.Pixels.end(), a + start * bytes, a + x * bytes);
            }
        }
    }
    return overlay;
}

void RenderMotionFrame(const QImage& source, const QRectF& view, const TOverlayPixels& overlay, QImage& target)
{
    if (source.isNull())
        return;
    // The target is reallocated only when its size or format differs, so a caller reusing it
    // across frames avoids an allocation per frame.
    if (target.size() != source.size() || target.format() != source.format())
        target = QImage(source.size(), source.format());
    // An allocation that fails leaves a null image; nothing is drawn then.
    if (target.isNull())
        return;
    {
        QPainter painter(&target);
        // Source mode writes the scaled pixels as they are, alpha included, instead of blending
        // them over the previous frame left in the target.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(target.rect()), source, view);
    }
    // The painter is gone at the end of the block above, so its drawing is finished before raw
    // scan lines are written.
    PutOverlay(overlay, target);
}

void PutOverlay(const TOverlayPixels& overlay, QImage& target)
{
    // The pixels are bytes in the overlay's own format; a target of another depth receives
    // nothing.
    const int bytes = target.depth() / 8;
    if (overlay.BytesPerPixel != bytes)
        return;
    std::size_t at = 0;
    for (const TPixelRun& run : overlay.Runs) {
        const auto length = static_cast<std::size_t>(run.Length) * static_cast<std::size_t>(bytes);
        // Runs are read in order against one byte cursor; a Pixels array shorter than the runs
        // claim ends the copy there.
        if (at + length > overlay.Pixels.size())
            return;
        // A run outside the target is skipped, but its bytes are still stepped over so the runs
        // after it stay aligned with their pixels.
        if (run.Y >= 0 && run.Y < target.height() && run.X >= 0 && run.Length > 0 && run.X + run.Length <= target.width())
            std::memcpy(target.scanLine(run.Y) + run.X * bytes, overlay.Pixels.data() + at, length);
        at += length;
    }
}

}  // namespace imagesaver::picture
