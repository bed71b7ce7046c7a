#include "transition/region.h"

#include <algorithm>
#include <cassert>
#include <climits>
#include <cmath>
#include <cstdint>

namespace imagesaver::transition {

// Appends bands in ascending y order and keeps the band form canonical:
// empty bands are dropped and a band equal to the one just above it (and
// touching it) only extends that one.
class RegionWriter {
public:
    explicit RegionWriter(Region& target) : r_(target) {}

    void Append(int top, int bottom, const std::vector<Region::Span>& spans)
    {
        if (spans.empty() || top >= bottom)
            return;
        if (!r_.bands_.empty()) {
            Region::Band& last = r_.bands_.back();
            if (last.bottom == top && last.last - last.first == static_cast<int>(spans.size())
                && std::equal(spans.begin(), spans.end(), r_.spans_.begin() + last.first)) {
                last.bottom = bottom;
                return;
            }
        }
        const int first = static_cast<int>(r_.spans_.size());
        r_.spans_.insert(r_.spans_.end(), spans.begin(), spans.end());
        r_.bands_.push_back({top, bottom, first, static_cast<int>(r_.spans_.size())});
    }

private:
    Region& r_;
};

namespace {

// Floor and ceiling of n / d for d > 0.
std::int64_t FloorDiv(std::int64_t n, std::int64_t d)
{
    return n >= 0 ? n / d : -((-n + d - 1) / d);
}

std::int64_t CeilDiv(std::int64_t n, std::int64_t d)
{
    return -FloorDiv(-n, d);
}

int Clamp(std::int64_t v)
{
    return static_cast<int>(std::clamp<std::int64_t>(v, INT_MIN / 2, INT_MAX / 2));
}

// Merges two sorted span lists under a set operation. Each list toggles an
// inside flag at its span ends; the result opens and closes wherever the
// combined flag changes, so touching pieces come out as one span.
template <class Op>
void CombineSpans(const Region::Span* a, int na, const Region::Span* b, int nb, Op op,
                  std::vector<Region::Span>& out)
{
    out.clear();
    int i = 0, j = 0;
    bool inA = false, inB = false, in = false;
    int start = 0;
    while (i < na || j < nb) {
        const int xa = i < na ? (inA ? a[i].x2 : a[i].x1) : INT_MAX;
        const int xb = j < nb ? (inB ? b[j].x2 : b[j].x1) : INT_MAX;
        const int x = std::min(xa, xb);
        if (xa == x) {
            inA = !inA;
            if (!inA)
                ++i;
        }
        if (xb == x) {
            inB = !inB;
            if (!inB)
                ++j;
        }
        const bool now = op(inA, inB);
        if (now != in) {
            if (now)
                start = x;
            else
                out.push_back({start, x});
            in = now;
        }
    }
}

} // namespace

Region Region::Rect(int l, int t, int r, int b)
{
    Region out;
    if (l > r)
        std::swap(l, r);
    if (t > b)
        std::swap(t, b);
    if (l == r || t == b)
        return out;
    out.spans_.push_back({l, r});
    out.bands_.push_back({t, b, 0, 1});
    return out;
}

// The corners are quarter ellipses of width ew and height eh sampled at pixel
// centres: a pixel belongs to the region when its centre lies inside or on the
// outline. Work is done in doubled coordinates so centres are integers and the
// test is exact. (The platform call this stands for also drops the last column
// and row of the rectangle; here the rectangle keeps its full extent, so a
// rounded rectangle with tiny corners is the plain rectangle.)
Region Region::RoundRect(int l, int t, int r, int b, int ew, int eh)
{
    if (l > r)
        std::swap(l, r);
    if (t > b)
        std::swap(t, b);
    const std::int64_t w = std::int64_t(r) - l, h = std::int64_t(b) - t;
    const std::int64_t a = std::min<std::int64_t>(std::abs(std::int64_t(ew)), w);
    const std::int64_t e = std::min<std::int64_t>(std::abs(std::int64_t(eh)), h);
    if (a < 2 || e < 2)
        return Rect(l, t, r, b);

    Region out;
    RegionWriter writer(out);
    std::vector<Span> span(1);
    const std::int64_t topCentre = 2 * std::int64_t(t) + e;     // doubled y of the upper ellipse centres
    const std::int64_t bottomCentre = 2 * std::int64_t(b) - e;  // and of the lower ones
    const __int128 a2 = __int128(a) * a, e2 = __int128(e) * e;
    for (std::int64_t py = t; py < b; ++py) {
        const std::int64_t yc = 2 * py + 1;
        std::int64_t dy = 0;
        if (yc < topCentre)
            dy = topCentre - yc;
        else if (yc > bottomCentre)
            dy = yc - bottomCentre;
        if (dy == 0) {
            // Between the corner zones; run to the first row that needs a
            // corner again in one band.
            std::int64_t next = b;
            if (bottomCentre >= yc) {
                // rows whose doubled centre is <= bottomCentre
                next = std::min<std::int64_t>(b, FloorDiv(bottomCentre - 1, 2) + 1);
            }
            span[0] = {l, r};
            writer.Append(static_cast<int>(py), static_cast<int>(std::max(next, py + 1)), span);
            py = std::max(next, py + 1) - 1;
            continue;
        }
        // Largest doubled horizontal distance d from the ellipse centre with
        // d^2 e^2 + dy^2 a^2 <= a^2 e^2.
        const __int128 rhs = a2 * (e2 - __int128(dy) * dy);
        if (rhs < 0)
            continue;
        std::int64_t d = static_cast<std::int64_t>(std::sqrt(static_cast<long double>(rhs) / static_cast<long double>(e2)));
        while (d > 0 && __int128(d) * d * e2 > rhs)
            --d;
        while (__int128(d + 1) * (d + 1) * e2 <= rhs)
            ++d;
        const std::int64_t x1 = CeilDiv(2 * std::int64_t(l) + a - 1 - d, 2);
        const std::int64_t x2 = FloorDiv(2 * std::int64_t(r) - a - 1 + d, 2) + 1;
        if (x1 >= x2)
            continue;
        span[0] = {static_cast<int>(x1), static_cast<int>(x2)};
        writer.Append(static_cast<int>(py), static_cast<int>(py + 1), span);
    }
    assert(out.IsWellFormed());
    return out;
}

// Scan conversion at pixel centres (py + 0.5). A centre never lies on a
// vertex row, so every edge is counted once per row without special cases;
// a pixel whose centre lies exactly on an edge belongs to the side to its
// right, which puts left edges in and right edges out.
Region Region::Polygon(const std::vector<QPoint>& points)
{
    Region out;
    if (points.size() < 3)
        return out;
    struct Edge {
        std::int64_t x0, y0, x1, y1;
        int dir;
    };
    std::vector<Edge> edges;
    std::int64_t ymin = INT64_MAX, ymax = INT64_MIN;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const QPoint& p0 = points[i];
        const QPoint& p1 = points[(i + 1) % points.size()];
        if (p0.y() == p1.y())
            continue;
        Edge e{p0.x(), p0.y(), p1.x(), p1.y(), p0.y() < p1.y() ? 1 : -1};
        edges.push_back(e);
        ymin = std::min({ymin, e.y0, e.y1});
        ymax = std::max({ymax, e.y0, e.y1});
    }
    if (edges.empty())
        return out;

    RegionWriter writer(out);
    struct Crossing {
        std::int64_t x;
        int dir;
    };
    std::vector<Crossing> crossings;
    std::vector<Span> spans;
    for (std::int64_t py = ymin; py < ymax; ++py) {
        crossings.clear();
        for (const Edge& e : edges) {
            const std::int64_t lo = std::min(e.y0, e.y1), hi = std::max(e.y0, e.y1);
            if (py < lo || py >= hi)
                continue;
            // First pixel whose centre is at or right of the crossing:
            // ceil(xc - 1/2), xc = x0 + (py + 1/2 - y0)(x1 - x0)/(y1 - y0).
            std::int64_t num = (2 * e.x0 - 1) * (e.y1 - e.y0) + (2 * py + 1 - 2 * e.y0) * (e.x1 - e.x0);
            std::int64_t den = 2 * (e.y1 - e.y0);
            if (den < 0) {
                num = -num;
                den = -den;
            }
            crossings.push_back({CeilDiv(num, den), e.dir});
        }
        std::sort(crossings.begin(), crossings.end(), [](const Crossing& a, const Crossing& b) { return a.x < b.x; });
        spans.clear();
        int winding = 0;
        std::int64_t start = 0;
        for (std::size_t k = 0; k < crossings.size();) {
            const std::int64_t x = crossings[k].x;
            const bool wasIn = winding != 0;
            while (k < crossings.size() && crossings[k].x == x)
                winding += crossings[k++].dir;
            const bool isIn = winding != 0;
            if (!wasIn && isIn)
                start = x;
            else if (wasIn && !isIn && x > start)
                spans.push_back({Clamp(start), Clamp(x)});
        }
        writer.Append(Clamp(py), Clamp(py + 1), spans);
    }
    assert(out.IsWellFormed());
    return out;
}

namespace {

// Orders boxes by top edge, then left edge. Tops usually lie in a range not
// much larger than the number of boxes (rows of a picture), so a counting
// sort by top does it in linear time; only the few boxes sharing a top are
// then ordered by left edge.
void SortBoxes(std::vector<Region::Box>& boxes)
{
    if (boxes.size() < 2)
        return;
    const auto [lo, hi] = std::minmax_element(boxes.begin(), boxes.end(),
                                              [](const Region::Box& a, const Region::Box& b) { return a.t < b.t; });
    const std::int64_t range = std::int64_t(hi->t) - lo->t + 1;
    auto byLeft = [](const Region::Box& a, const Region::Box& b) { return a.l < b.l; };
    if (range > std::int64_t(boxes.size()) * 4 + 4096) {
        std::sort(boxes.begin(), boxes.end(), [](const Region::Box& a, const Region::Box& b) {
            return a.t < b.t || (a.t == b.t && a.l < b.l);
        });
        return;
    }
    const int base = lo->t;
    std::vector<int> start(static_cast<std::size_t>(range) + 1, 0);
    for (const auto& b : boxes)
        ++start[b.t - base + 1];
    for (std::size_t i = 1; i < start.size(); ++i)
        start[i] += start[i - 1];
    std::vector<Region::Box> sorted(boxes.size());
    std::vector<int> fill(start.begin(), start.end() - 1);
    for (const auto& b : boxes)
        sorted[fill[b.t - base]++] = b;
    for (std::size_t i = 0; i + 1 < start.size(); ++i)
        if (start[i + 1] - start[i] > 1)
            std::sort(sorted.begin() + start[i], sorted.begin() + start[i + 1], byLeft);
    boxes.swap(sorted);
}

} // namespace

// Plane sweep down the boxes. Between two consecutive edges (a top of a box
// still to come or a bottom of an active one) the set of covering boxes is
// fixed; it is kept sorted by left edge, so each band is one linear merge
// pass, which also finds the next bottom edge.
Region Region::FromBoxes(std::vector<Box>& boxes)
{
    Region out;
    boxes.erase(std::remove_if(boxes.begin(), boxes.end(), [](const Box& b) { return b.l >= b.r || b.t >= b.b; }),
                boxes.end());
    if (boxes.empty())
        return out;
    SortBoxes(boxes);

    RegionWriter writer(out);
    std::vector<Box> active, merged;
    std::vector<Span> spans;
    std::size_t next = 0;
    int y = boxes.front().t;
    while (next < boxes.size() || !active.empty()) {
        if (active.empty())
            y = boxes[next].t;
        const std::size_t from = next;
        while (next < boxes.size() && boxes[next].t == y)
            ++next;
        if (next > from) {
            // boxes starting here are already in left-edge order
            merged.clear();
            std::merge(active.begin(), active.end(), boxes.begin() + from, boxes.begin() + next,
                       std::back_inserter(merged), [](const Box& a, const Box& b) { return a.l < b.l; });
            active.swap(merged);
        }
        spans.clear();
        int bottom = next < boxes.size() ? boxes[next].t : INT_MAX;
        for (const Box& b : active) {
            bottom = std::min(bottom, b.b);
            if (!spans.empty() && b.l <= spans.back().x2)
                spans.back().x2 = std::max(spans.back().x2, b.r);
            else
                spans.push_back({b.l, b.r});
        }
        writer.Append(y, bottom, spans);
        y = bottom;
        active.erase(std::remove_if(active.begin(), active.end(), [y](const Box& b) { return b.b <= y; }), active.end());
    }
    assert(out.IsWellFormed());
    return out;
}

Region Region::FromRects(const std::vector<QRect>& rects)
{
    std::vector<Box> boxes;
    boxes.reserve(rects.size());
    for (const QRect& r : rects)
        boxes.push_back({r.left(), r.top(), r.left() + r.width(), r.top() + r.height()});
    return FromBoxes(boxes);
}

// Walks the union of both band edge lists; within each elementary band the
// two span lists are combined by the operation.
Region Region::Combine(const Region& o, Op op) const
{
    Region out;
    std::vector<int> ys;
    ys.reserve((bands_.size() + o.bands_.size()) * 2);
    for (const Band& b : bands_) {
        ys.push_back(b.top);
        ys.push_back(b.bottom);
    }
    for (const Band& b : o.bands_) {
        ys.push_back(b.top);
        ys.push_back(b.bottom);
    }
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());

    RegionWriter writer(out);
    std::vector<Span> spans;
    std::size_t ia = 0, ib = 0;
    for (std::size_t k = 0; k + 1 < ys.size(); ++k) {
        const int y = ys[k];
        while (ia < bands_.size() && bands_[ia].bottom <= y)
            ++ia;
        while (ib < o.bands_.size() && o.bands_[ib].bottom <= y)
            ++ib;
        const Span* sa = nullptr;
        const Span* sb = nullptr;
        int na = 0, nb = 0;
        if (ia < bands_.size() && bands_[ia].top <= y) {
            sa = spans_.data() + bands_[ia].first;
            na = bands_[ia].last - bands_[ia].first;
        }
        if (ib < o.bands_.size() && o.bands_[ib].top <= y) {
            sb = o.spans_.data() + o.bands_[ib].first;
            nb = o.bands_[ib].last - o.bands_[ib].first;
        }
        switch (op) {
        case Op::Union:
            CombineSpans(sa, na, sb, nb, [](bool a, bool b) { return a || b; }, spans);
            break;
        case Op::Intersect:
            if (na == 0 || nb == 0)
                spans.clear();
            else
                CombineSpans(sa, na, sb, nb, [](bool a, bool b) { return a && b; }, spans);
            break;
        case Op::Xor:
            CombineSpans(sa, na, sb, nb, [](bool a, bool b) { return a != b; }, spans);
            break;
        }
        writer.Append(y, ys[k + 1], spans);
    }
    assert(out.IsWellFormed());
    return out;
}

Region Region::United(const Region& o) const { return Combine(o, Op::Union); }
Region Region::Intersected(const Region& o) const { return Combine(o, Op::Intersect); }
Region Region::Xored(const Region& o) const { return Combine(o, Op::Xor); }

bool Region::Contains(int x, int y) const
{
    auto band = std::upper_bound(bands_.begin(), bands_.end(), y, [](int v, const Band& b) { return v < b.bottom; });
    if (band == bands_.end() || band->top > y)
        return false;
    const Span* first = spans_.data() + band->first;
    const Span* last = spans_.data() + band->last;
    auto span = std::upper_bound(first, last, x, [](int v, const Span& s) { return v < s.x2; });
    return span != last && span->x1 <= x;
}

QRect Region::BoundingRect() const
{
    if (bands_.empty())
        return {};
    int l = INT_MAX, r = INT_MIN;
    for (const Band& b : bands_) {
        l = std::min(l, spans_[b.first].x1);
        r = std::max(r, spans_[b.last - 1].x2);
    }
    return QRect(l, bands_.front().top, r - l, bands_.back().bottom - bands_.front().top);
}

long long Region::Area() const
{
    long long area = 0;
    ForEachRect([&](int t, int b, int x1, int x2) { area += static_cast<long long>(b - t) * (x2 - x1); });
    return area;
}

std::vector<QRect> Region::Rects() const
{
    std::vector<QRect> out;
    out.reserve(spans_.size());
    ForEachRect([&](int t, int b, int x1, int x2) { out.emplace_back(x1, t, x2 - x1, b - t); });
    return out;
}

bool Region::IsWellFormed() const
{
    for (std::size_t i = 0; i < bands_.size(); ++i) {
        const Band& b = bands_[i];
        if (b.top >= b.bottom || b.first >= b.last || b.first < 0 || b.last > static_cast<int>(spans_.size()))
            return false;
        for (int k = b.first; k < b.last; ++k) {
            if (spans_[k].x1 >= spans_[k].x2)
                return false;
            if (k > b.first && spans_[k - 1].x2 >= spans_[k].x1)
                return false;
        }
        if (i > 0) {
            const Band& a = bands_[i - 1];
            if (a.bottom > b.top || a.last != b.first)
                return false;
            if (a.bottom == b.top && a.last - a.first == b.last - b.first
                && std::equal(spans_.begin() + a.first, spans_.begin() + a.last, spans_.begin() + b.first))
                return false;
        }
    }
    return true;
}

bool Region::operator==(const Region& o) const
{
    if (bands_.size() != o.bands_.size() || spans_.size() != o.spans_.size())
        return false;
    for (std::size_t i = 0; i < bands_.size(); ++i)
        if (bands_[i].top != o.bands_[i].top || bands_[i].bottom != o.bands_[i].bottom
            || bands_[i].first != o.bands_[i].first || bands_[i].last != o.bands_[i].last)
            return false;
    return spans_ == o.spans_;
}

void RegionBuilder::Add(int l, int t, int r, int b)
{
    added_ = true;
    boxes_.push_back({std::min(l, r), std::min(t, b), std::max(l, r), std::max(t, b)});
}

void RegionBuilder::Add(const Region& region)
{
    added_ = true;
    region.ForEachRect([this](int t, int b, int x1, int x2) { boxes_.push_back({x1, t, x2, b}); });
}

Region RegionBuilder::Build()
{
    Region out = Region::FromBoxes(boxes_);
    boxes_.clear();
    return out;
}

}  // namespace imagesaver::transition
