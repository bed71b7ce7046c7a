#pragma once
#include <QPoint>
#include <QRect>
#include <QRegion>
#include <vector>

// A set of pixels built from rectangles, rounded rectangles and polygons.
// (Interim form over QRegion; the region styles replace the internals with a
// representation fast enough for thousands of shapes per frame. The API stays.)
class Region {
public:
    Region() = default;

    // Pixels with l <= x < r and t <= y < b; swapped edges are normalised.
    static Region Rect(int l, int t, int r, int b);
    // The rectangle with corners rounded by quarter ellipses ew x eh
    // (limited to the rectangle's own size).
    static Region RoundRect(int l, int t, int r, int b, int ew, int eh);
    // Polygon filled by the winding rule.
    static Region Polygon(const std::vector<QPoint>& points);

    Region United(const Region& other) const;
    Region Intersected(const Region& other) const;
    Region Xored(const Region& other) const;

    bool IsEmpty() const;
    // Disjoint rectangles covering the region, in y-then-x order.
    std::vector<QRect> Rects() const;

private:
    explicit Region(QRegion r) : region_(std::move(r)) {}
    QRegion region_;
};
