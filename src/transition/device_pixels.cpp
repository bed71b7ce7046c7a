/*
 * Every conversion first makes the ratio usable, then scales each rectangle's edges in floating
 * point and rounds them outward, a region rectangle by rectangle; only sizes are rounded to the
 * nearest pixel instead.
 */
#include "transition/device_pixels.h"

#include <cmath>

namespace imagesaver::transition {

namespace {

// Products such as 3 * 1.1 land a hair beside the whole number they stand
// for; without this tolerance an exact edge would grow by a pixel.
constexpr double kEdgeTolerance = 1e-6;

int FloorEdge(double v) { return static_cast<int>(std::floor(v + kEdgeTolerance)); }
int CeilEdge(double v) { return static_cast<int>(std::ceil(v - kEdgeTolerance)); }

QRect ScaledOutward(const QRect& r, double factor)
{
    if (r.isEmpty())
        return QRect();
    // With factor 1.5 and a rectangle at left 1, width 3: left is floor(1.5) = 1, right is ceil(6)
    // = 6, so width 5 covers both partly touched pixels.
    const int left = FloorEdge(r.left() * factor);
    const int top = FloorEdge(r.top() * factor);
    // The exclusive edge comes from left plus width, because QRect::right() is inclusive.
    const int right = CeilEdge((r.left() + r.width()) * factor);  // exclusive
    const int bottom = CeilEdge((r.top() + r.height()) * factor);
    return QRect(left, top, right - left, bottom - top);
}

QRegion ScaledRegion(const QRegion& region, double factor)
{
    // An exact factor of 1 returns the region as it is, without rebuilding it.
    if (factor == 1.0)
        return region;
    QRegion scaled;
    for (const QRect& r : region)
        scaled += ScaledOutward(r, factor);
    return scaled;
}

}  // namespace

// A ratio of 0 or below counts as 1, so the divisions by it in the device-to-logical conversions
// never divide by zero.
qreal UsablePixelRatio(qreal ratio) { return ratio > 0 ? ratio : 1.0; }

QSize LogicalToDeviceSize(QSize logical, qreal ratio)
{
    return (QSizeF(logical) * UsablePixelRatio(ratio)).toSize();
}

QRect LogicalToDeviceRect(const QRect& logical, qreal ratio)
{
    return ScaledOutward(logical, UsablePixelRatio(ratio));
}

QRegion LogicalToDeviceRegion(const QRegion& logical, qreal ratio)
{
    return ScaledRegion(logical, UsablePixelRatio(ratio));
}

QRect DeviceToLogicalRect(const QRect& device, qreal ratio)
{
    return ScaledOutward(device, 1.0 / UsablePixelRatio(ratio));
}

QRegion DeviceToLogicalRegion(const QRegion& device, qreal ratio)
{
    return ScaledRegion(device, 1.0 / UsablePixelRatio(ratio));
}

}  // namespace imagesaver::transition
