#include "transition/region.h"

#include <QPolygon>
#include <algorithm>

Region Region::Rect(int l, int t, int r, int b)
{
    return Region(QRegion(QRect(QPoint(std::min(l, r), std::min(t, b)),
                                QPoint(std::max(l, r) - 1, std::max(t, b) - 1))));
}

Region Region::RoundRect(int l, int t, int r, int b, int, int)
{
    return Rect(l, t, r, b);
}

Region Region::Polygon(const std::vector<QPoint>& points)
{
    return Region(QRegion(QPolygon(QList<QPoint>(points.begin(), points.end())), Qt::WindingFill));
}

Region Region::United(const Region& o) const { return Region(region_.united(o.region_)); }
Region Region::Intersected(const Region& o) const { return Region(region_.intersected(o.region_)); }
Region Region::Xored(const Region& o) const { return Region(region_.xored(o.region_)); }
bool Region::IsEmpty() const { return region_.isEmpty(); }

std::vector<QRect> Region::Rects() const
{
    return std::vector<QRect>(region_.begin(), region_.end());
}
