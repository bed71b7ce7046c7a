#pragma once
#include <QPoint>
#include <QRect>
#include <vector>

namespace imagesaver::transition {

// A set of pixels built from rectangles, rounded rectangles and polygons.
//
// Stored as y-x bands: a sorted list of horizontal bands [top, bottom), each
// holding sorted, disjoint, non-touching x spans [x1, x2). Adjacent bands with
// equal spans are merged, so every set of pixels has exactly one form and two
// regions are equal exactly when their bands are. Shapes rasterise by
// sampling pixel centres, which gives the usual "interior plus top and left
// edges" rule: a rectangle polygon covers exactly the same pixels as Rect.
class Region {
public:
    struct Span {
        int x1, x2;
        bool operator==(const Span&) const = default;
    };
    // A rectangle with exclusive right and bottom edges.
    struct Box {
        int l, t, r, b;
    };

    Region() = default;

    // Pixels with l <= x < r and t <= y < b; swapped edges are normalised.
    static Region Rect(int l, int t, int r, int b);
    // The rectangle with corners rounded by quarter ellipses ew x eh
    // (limited to the rectangle's own size).
    static Region RoundRect(int l, int t, int r, int b, int ew, int eh);
    // Polygon filled by the winding rule.
    static Region Polygon(const std::vector<QPoint>& points);
    // The union of any number of rectangles, normalised in one sweep: the
    // cost grows with the number of rectangles times the rectangles active
    // per band, never with repeated merges into a growing region.
    static Region FromRects(const std::vector<QRect>& rects);

    Region United(const Region& other) const;
    Region Intersected(const Region& other) const;
    Region Xored(const Region& other) const;

    bool IsEmpty() const { return bands_.empty(); }
    bool Contains(int x, int y) const;
    // Smallest rectangle holding the region (null when empty).
    QRect BoundingRect() const;
    // Number of pixels (64-bit: regions may reach far outside the picture).
    long long Area() const;
    // Disjoint rectangles covering the region, in y-then-x order.
    std::vector<QRect> Rects() const;

    // Calls fn(top, bottom, x1, x2) for each rectangle in y-then-x order.
    template <class Fn>
    void ForEachRect(Fn&& fn) const
    {
        for (const Band& b : bands_)
            for (int i = b.first; i < b.last; ++i)
                fn(b.top, b.bottom, spans_[i].x1, spans_[i].x2);
    }

    // Calls fn(top, bottom, spans, count) for each band in y order.
    template <class Fn>
    void ForEachBand(Fn&& fn) const
    {
        for (const Band& b : bands_)
            fn(b.top, b.bottom, spans_.data() + b.first, b.last - b.first);
    }

    // True when the bands hold their invariant (sorted, disjoint, coalesced).
    bool IsWellFormed() const;

    bool operator==(const Region& other) const;

private:
    struct Band {
        int top, bottom;
        int first, last;  // range in spans_
    };
    friend class RegionWriter;
    friend class RegionBuilder;
    enum class Op { Union, Intersect, Xor };
    Region Combine(const Region& other, Op op) const;
    static Region FromBoxes(std::vector<Box>& boxes);

    std::vector<Band> bands_;
    std::vector<Span> spans_;
};

// Collects rectangles and regions and unites them all at once (see FromRects).
class RegionBuilder {
public:
    void Add(int l, int t, int r, int b);  // exclusive right and bottom; swapped edges normalised
    void Add(const Region& region);
    bool HasShapes() const { return added_; }
    Region Build();

private:
    std::vector<Region::Box> boxes_;
    bool added_ = false;
};

}  // namespace imagesaver::transition
