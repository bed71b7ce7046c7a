/*
 * Turns a style number and the frame's geometry into a region, then copies the incoming picture
 * onto the screen through such a region. BuildStyleRegion finds the style's recipe and evaluates
 * each shape's expressions against the geometry. It hands the shapes to the region builders,
 * either uniting them in one builder or combining them one at a time. DrawThroughRegion walks the
 * region's bands, cut to the picture, and copies each span row by row: as raw bytes, or through
 * CopyPixels when the two pixel sizes differ.
 */
#include "transition/region_styles.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "platform/debug_log.h"
#include "transition/region_builders.h"
#include "transition/stretch_copy.h"

namespace imagesaver::transition {

// Every region style is one row of a recipe table: up to four shapes whose
// coordinates are small integer expressions over the frame's quantities,
// combined by union, intersection or exclusive-or. One interpreter turns a
// row into a region.

namespace {

enum class Var : unsigned char { One, W, H, X, Y, HW, HH, WmX, HmY };

// (mul * var) div den, truncating toward zero.
struct Term {
    int mul = 0;
    Var var = Var::One;
    int den = 1;
};

// Each term is divided on its own before the sum. E.g. E(T(3, W, 2), T(-1, X)) with W = 101 and x
// = 10 gives 151 - 10 = 141. A default second term has mul 0, and Eval skips it.
struct Expr {
    std::array<Term, 2> terms{};
};

// All helpers are constexpr, so kRecipes is fixed at compile time.
constexpr Term K(int c) { return {c, Var::One, 1}; }
constexpr Term T(int mul, Var v, int den = 1) { return {mul, v, den}; }
constexpr Expr E(Term a, Term b = {}) { return {{a, b}}; }

int Value(Var v, const FrameGeometry& g)
{
    switch (v) {
    case Var::One: return 1;
    case Var::W: return g.W;
    case Var::H: return g.H;
    case Var::X: return g.x;
    case Var::Y: return g.y;
    case Var::HW: return g.W / 2;
    case Var::HH: return g.H / 2;
    case Var::WmX: return g.W - g.x;
    case Var::HmY: return g.H - g.y;
    }
    return 0;
}

int Eval(const Expr& e, const FrameGeometry& g)
{
    int sum = 0;
    for (const Term& t : e.terms)
        if (t.mul != 0)
            sum += t.mul * Value(t.var, g) / t.den;
    return sum;
}

enum class Kind : unsigned char {
    None,
    Frame,         // the whole picture (0, 0, W, H)
    RoundRect,     // L, T, R, B, ew, eh
    Triangle,      // x1, y1, x2, y2, x3, y3
    Bands,         // A, B; kinds; snap N or 0
    Ragged,        // A, B; kinds
    Scatter,       // A, B; kinds
    Blocks,        // squares chosen with probability p/100
    TriangleGrid,  // ten by ten growing triangles
};

// Slots a kind does not read stay zero. Strip kinds read only e[0] and e[1] as A and B; Frame,
// Blocks and TriangleGrid read none.
struct Shape {
    Kind kind = Kind::None;
    std::array<Expr, 6> e{};
    int hk = 0, vk = 0;
    // When set, AddBands gets the geometry's N as its snap distance; otherwise it gets 0.
    bool snap = false;
};

enum class Combine : unsigned char { Union, Intersect, Xor };

struct Recipe {
    int style = 0;
    Combine op = Combine::Union;
    std::array<Shape, 4> shapes{};
};

constexpr Var W = Var::W, H = Var::H, X = Var::X, Y = Var::Y, HW = Var::HW, HH = Var::HH;

constexpr Shape RoundRect(Expr l, Expr t, Expr r, Expr b, Expr ew, Expr eh)
{
    return {Kind::RoundRect, {l, t, r, b, ew, eh}};
}
constexpr Shape Triangle(Expr x1, Expr y1, Expr x2, Expr y2, Expr x3, Expr y3)
{
    return {Kind::Triangle, {x1, y1, x2, y2, x3, y3}};
}
constexpr Shape Strips(Kind kind, Expr a, Expr b, int hk, int vk, bool snap = false)
{
    return {kind, {a, b}, hk, vk, snap};
}
constexpr Shape Bands(Expr a, Expr b, int hk, int vk, bool snap) { return Strips(Kind::Bands, a, b, hk, vk, snap); }
constexpr Shape Ragged(Expr a, Expr b, int hk, int vk) { return Strips(Kind::Ragged, a, b, hk, vk); }
constexpr Shape Scatter(Expr a, Expr b, int hk, int vk) { return Strips(Kind::Scatter, a, b, hk, vk); }
constexpr Shape Simple(Kind kind) { return {kind}; }

constexpr Recipe One(int style, Shape s) { return {style, Combine::Union, {s}}; }
constexpr Recipe Many(int style, Combine op, Shape a, Shape b, Shape c = {}, Shape d = {})
{
    return {style, op, {a, b, c, d}};
}

constexpr bool N = true, NoSnap = false;
// Frequent extents.
constexpr Expr x_ = E(T(1, X)), y_ = E(T(1, Y)), x2 = E(T(2, X)), y2 = E(T(2, Y)), zero = E(K(0));
constexpr Expr W_ = E(T(1, W)), H_ = E(T(1, H)), W2 = E(T(2, W)), H2 = E(T(2, H));

// Styles without a row, such as 118 to 122, give no region. In the RoundRect rows the fixed edges
// lie outside the picture (-5, H + 5, -2W, 3W), so within it only the edges driven by x or y move.
// In rows with A = 2x, the bands enter their second half once x passes W / 2. Style 84 grows from
// the centre, with corners nearly as large as the box. Style 85 keeps the frame minus a rounded
// rectangle from x - W/2 to 3W/2 - x.
constexpr Recipe kRecipes[] = {
    One(58, RoundRect(E(T(-2, W)), E(K(-5)), x2, E(T(1, H), K(5)), W2, W2)),
    One(59, RoundRect(E(T(1, W), T(-2, X)), E(K(-5)), E(T(3, W)), E(T(1, H), K(5)), W2, W2)),
    One(60, Bands(x2, zero, 1, 0, N)),
    One(61, Bands(x2, zero, 2, 0, N)),
    One(62, Bands(x2, zero, 4, 0, N)),
    One(63, Bands(x2, zero, 5, 0, N)),
    One(64, Bands(x_, zero, 3, 0, NoSnap)),
    One(65, Ragged(x_, zero, 1, 0)),
    One(66, Ragged(x_, zero, 2, 0)),
    One(67, Ragged(x_, zero, 3, 0)),
    One(68, Ragged(x_, zero, 4, 0)),
    One(69, RoundRect(E(K(-5)), E(T(-2, H)), E(T(1, W), K(5)), y2, H2, H2)),
    One(70, RoundRect(E(K(-5)), E(T(1, H), T(-2, Y)), E(T(1, W), K(5)), E(T(3, H)), H2, H2)),
    One(71, Bands(zero, y2, 0, 1, N)),
    One(72, Bands(zero, y2, 0, 2, N)),
    One(73, Bands(zero, y2, 0, 4, N)),
    One(74, Bands(zero, y2, 0, 5, N)),
    One(75, Bands(zero, y_, 0, 3, NoSnap)),
    One(76, Ragged(zero, y_, 0, 1)),
    One(77, Ragged(zero, y_, 0, 2)),
    One(78, Ragged(zero, y_, 0, 3)),
    One(79, Ragged(zero, y_, 0, 4)),
    One(80, RoundRect(E(T(-2, W)), E(T(-2, H)), x2, y2, W2, H2)),
    One(81, RoundRect(E(T(1, W), T(-2, X)), E(T(-2, H)), E(T(3, W)), y2, W2, H2)),
    One(82, RoundRect(E(T(-2, W)), E(T(1, H), T(-2, Y)), x2, E(T(3, H)), W2, H2)),
    One(83, RoundRect(E(T(1, W), T(-2, X)), E(T(1, H), T(-2, Y)), E(T(3, W)), E(T(3, H)), H2, H2)),
    One(84, RoundRect(E(T(1, HW), T(-1, X)), E(T(1, HH), T(-1, Y)), E(T(1, HW), T(1, X)), E(T(1, HH), T(1, Y)),
                      E(T(9, X, 5)), E(T(9, Y, 5)))),
    Many(85, Combine::Xor, Simple(Kind::Frame),
         RoundRect(E(T(1, X), T(-1, HW)), E(T(1, Y), T(-1, HH)), E(T(3, W, 2), T(-1, X)), E(T(3, H, 2), T(-1, Y)),
                   E(T(9, Var::WmX, 5)), E(T(9, Var::HmY, 5)))),
    One(86, Bands(x2, y2, 1, 1, N)),
    One(87, Bands(x2, y2, 1, 2, N)),
    One(88, Bands(x2, y2, 2, 1, N)),
    One(89, Bands(x2, y2, 2, 2, N)),
    One(90, Bands(x2, y2, 4, 4, N)),
    One(91, Bands(x2, y2, 4, 5, N)),
    One(92, Bands(x2, y2, 5, 4, N)),
    One(93, Bands(x2, y2, 5, 5, N)),
    One(94, Bands(x_, y_, 1, 3, N)),
    One(95, Bands(x_, y_, 2, 3, N)),
    One(96, Bands(x_, y_, 3, 1, N)),
    One(97, Bands(x_, y_, 3, 2, N)),
    One(98, Bands(x_, y_, 3, 3, NoSnap)),
    Many(99, Combine::Intersect, Bands(x2, y2, 1, 1, N), Bands(x2, y2, 2, 2, N)),
    One(100, Ragged(x_, y_, 1, 1)),
    One(101, Ragged(x_, y_, 1, 2)),
    One(102, Ragged(x_, y_, 2, 1)),
    One(103, Ragged(x_, y_, 2, 2)),
    One(104, Ragged(x_, y_, 1, 3)),
    One(105, Ragged(x_, y_, 2, 3)),
    One(106, Ragged(x_, y_, 3, 1)),
    One(107, Ragged(x_, y_, 3, 2)),
    One(108, Ragged(x_, y_, 3, 3)),
    One(109, Ragged(x_, y_, 4, 4)),
    One(110, Triangle(zero, zero, x2, zero, zero, y2)),
    One(111, Triangle(W_, zero, E(T(1, W), T(-2, X)), zero, W_, y2)),
    One(112, Triangle(zero, H_, x2, H_, zero, E(T(1, H), T(-2, Y)))),
    One(113, Triangle(W_, H_, E(T(1, W), T(-2, X)), H_, W_, E(T(1, H), T(-2, Y)))),
    Many(114, Combine::Union, Triangle(zero, H_, zero, zero, x_, H_),
         Triangle(W_, H_, W_, zero, E(T(1, W), T(-1, X)), zero)),
    Many(115, Combine::Union, Triangle(W_, zero, zero, zero, W_, y_),
         Triangle(W_, H_, zero, H_, zero, E(T(1, H), T(-1, Y)))),
    Many(116, Combine::Union, Triangle(E(T(1, HW)), E(T(1, HH)), zero, H_, zero, E(T(1, H), T(-1, Y))),
         Triangle(zero, zero, x_, zero, E(T(1, HW)), E(T(1, HH))),
         Triangle(E(T(1, W), T(-1, X)), H_, E(T(1, HW)), E(T(1, HH)), W_, H_),
         Triangle(E(T(1, HW)), E(T(1, HH)), W_, zero, W_, y_)),
    One(117, Simple(Kind::TriangleGrid)),
    One(123, Scatter(x_, y_, 1, 0)),
    One(124, Scatter(x_, y_, 2, 0)),
    One(125, Scatter(x_, y_, 0, 1)),
    One(126, Scatter(x_, y_, 0, 2)),
    One(127, Simple(Kind::Blocks)),
};

// Style number -> row of kRecipes, built once.
struct RecipeIndex {
    // There is one slot per style from 0 to 127, and styles without a row stay null. Every row's
    // style must be below 128; if two rows shared a style, the later one would win.
    std::array<const Recipe*, 128> byStyle{};
    RecipeIndex()
    {
        for (const Recipe& r : kRecipes)
            byStyle[r.style] = &r;
    }
};

const Recipe* FindRecipe(int style)
{
    // It is built on the first call, and C++ makes that initialisation thread-safe.
    static const RecipeIndex index;
    if (style < 0 || style > 127)
        return nullptr;
    return index.byStyle[style];
}

// Adds one shape to `out`; false when it added nothing.
bool AddShape(const Shape& s, const FrameGeometry& g, RegionBuilder& out)
{
    // Only the slots a kind reads are evaluated.
    auto v = [&](int i) { return Eval(s.e[i], g); };
    switch (s.kind) {
    case Kind::None:
        return false;
    case Kind::Frame:
        out.Add(0, 0, g.W, g.H);
        return true;
    case Kind::RoundRect:
        out.Add(RoundRectRegion(v(0), v(1), v(2), v(3), v(4), v(5)));
        return true;
    case Kind::Triangle:
        out.Add(TriangleRegion(QPoint(v(0), v(1)), QPoint(v(2), v(3)), QPoint(v(4), v(5))));
        return true;
    case Kind::Bands:
        return AddBands(out, v(0), v(1), g.W, g.H, s.snap ? g.N : 0, s.hk, s.vk);
    case Kind::Ragged:
        return AddRagged(out, v(0), v(1), g.W, g.H, s.hk, s.vk);
    case Kind::Scatter:
        return AddScatter(out, v(0), v(1), g.W, g.H, s.hk, s.vk);
    case Kind::Blocks:
        return AddBlocks(out, g.W, g.H, g.p);
    // Draws a 10 by 10 grid of right triangles, each with its right angle at a cell's top-left, a
    // horizontal leg of x / 5 and a vertical leg e from MulDiv(side, H, W). E.g. W = 800, x = 100:
    // side 20, cells 80 pixels apart. It reports true even when side is 0 and the triangles hold
    // no pixels.
    case Kind::TriangleGrid: {
        const int side = g.x / 5;
        const int e = MulDiv(side, g.H, g.W);
        for (int i = 0; i < 10; ++i)
            for (int j = 0; j < 10; ++j) {
                const int cx = j * g.W / 10, cy = i * g.H / 10;
                out.Add(TriangleRegion(QPoint(cx, cy), QPoint(cx + side, cy), QPoint(cx, cy + e)));
            }
        return true;
    }
    }
    return false;
}

} // namespace

std::optional<Region> BuildStyleRegion(int style, const FrameGeometry& g)
{
    const Recipe* recipe = FindRecipe(style);
    if (!recipe)
        return std::nullopt;
    // A union puts every shape into one builder, so the recipe is normalised in one sweep rather
    // than by repeated merges.
    if (recipe->op == Combine::Union) {
        RegionBuilder builder;
        bool added = false;
        for (const Shape& s : recipe->shapes)
            added |= AddShape(s, g, builder);
        // When no shape added anything, the answer is no value, the same as for an unknown style.
        if (!added)
            return std::nullopt;
        return builder.Build();
    }
    // Intersection and exclusive-or of the shapes in order; a shape that
    // adds nothing counts as the empty region.
    std::optional<Region> result;
    for (const Shape& s : recipe->shapes) {
        if (s.kind == Kind::None)
            continue;
        RegionBuilder builder;
        // One empty shape makes the intersection empty, reported as no value; under exclusive-or
        // it would change nothing, so it is skipped.
        if (!AddShape(s, g, builder)) {
            if (recipe->op == Combine::Intersect)
                return std::nullopt;
            continue;
        }
        Region r = builder.Build();
        // The first shape that adds something seeds the result, and later ones combine with it in
        // table order. The result can still be an empty Region, e.g. an intersection of shapes
        // that do not meet.
        if (!result)
            result = std::move(r);
        else if (recipe->op == Combine::Intersect)
            result = result->Intersected(r);
        else
            result = result->Xored(r);
    }
    // This stays without a value when every shape under exclusive-or added nothing.
    return result;
}

namespace {

// Copies n bytes (n >= 3, a whole number of pixels). Region spans are often
// only one to a few pixels wide, where a library call per span costs more
// than the copy; short spans move in overlapping 8-, 4- or 2-byte pieces
// that stay inside the span.
inline void CopySpan(uchar* dst, const uchar* src, std::size_t n)
{
    if (n >= 32) {
        std::memcpy(dst, src, n);
    } else if (n >= 8) {
        // Copying through a local integer with memcpy allows unaligned addresses and keeps to the
        // aliasing rules.
        std::uint64_t v;
        // E.g. n = 20: the loop copies bytes 0 to 7 and 8 to 15, then stops at i = 16. The tail
        // copies 12 to 19, rewriting 12 to 15 with the same bytes. This relies on dst and src not
        // overlapping each other.
        for (std::size_t i = 0; i + 8 < n; i += 8) {
            std::memcpy(&v, src + i, 8);
            std::memcpy(dst + i, &v, 8);
        }
        std::memcpy(&v, src + n - 8, 8);
        std::memcpy(dst + n - 8, &v, 8);
    } else if (n >= 4) {
        // With 4 to 7 bytes, one piece is copied at each end; n = 6 copies bytes 0 to 3 and 2 to
        // 5.
        std::uint32_t a, b;
        std::memcpy(&a, src, 4);
        std::memcpy(&b, src + n - 4, 4);
        std::memcpy(dst, &a, 4);
        std::memcpy(dst + n - 4, &b, 4);
    } else {
        // Under the n >= 3 rule only n = 3 reaches here: two bytes, then the third.
        std::uint16_t a;
        std::memcpy(&a, src, 2);
        std::memcpy(dst, &a, 2);
        dst[2] = src[2];
    }
}

} // namespace

// Row by row within each band, so consecutive copies touch neighbouring
// memory even when a band holds hundreds of narrow spans.
void DrawThroughRegion(QImage& screen, const QImage& incoming, const Region& region)
{
    // Both images are indexed with the same x and y, so they must match in size; both must be
    // frame formats for FrameBytesPerPixel to apply.
    if (screen.size() != incoming.size() || !IsFrameFormat(screen) || !IsFrameFormat(incoming)) {
        platform::DebugLog("transition", "region draw skipped: frames differ in size or format");
        return;
    }
    const int W = screen.width(), H = screen.height();
    const int dbpp = FrameBytesPerPixel(screen), sbpp = FrameBytesPerPixel(incoming);
    const qsizetype dstStride = screen.bytesPerLine(), srcStride = incoming.bytesPerLine();
    // bits() is taken once, outside the loops, so a detach of a shared QImage copies the pixels at
    // most once per draw.
    uchar* dst = screen.bits();
    const uchar* src = incoming.constBits();
    region.ForEachBand([&](int top, int bottom, const Region::Span* spans, int count) {
        top = std::max(top, 0);
        bottom = std::min(bottom, H);
        if (top >= bottom)
            return;
        // spans cut to the picture
        int first = 0, last = count;
        // Spans are sorted and disjoint, so spans wholly left of 0 lie at the front and spans
        // wholly right of W at the back. Every span left over meets the picture and keeps at least
        // one pixel after clipping. E.g. W = 100 with spans [-20, -5), [-3, 10), [120, 130) leaves
        // [-3, 10), clipped to [0, 10).
        while (first < last && spans[first].x2 <= 0)
            ++first;
        while (last > first && spans[last - 1].x1 >= W)
            --last;
        for (int y = top; y < bottom; ++y) {
            // Each row is addressed by its own image's stride, which can exceed width times pixel
            // size.
            uchar* d = dst + y * dstStride;
            const uchar* s = src + y * srcStride;
            for (int i = first; i < last; ++i) {
                const int x1 = std::max(spans[i].x1, 0), x2 = std::min(spans[i].x2, W);
                // Equal pixel sizes copy (x2 - x1) * dbpp raw bytes. CopySpan's n >= 3 rule holds
                // whenever a frame pixel takes at least 3 bytes. Otherwise CopyPixels gets both
                // pixel sizes and the pixel count.
                if (dbpp == sbpp)
                    CopySpan(d + x1 * dbpp, s + x1 * sbpp, static_cast<std::size_t>(x2 - x1) * size_t(dbpp));
                else
                    CopyPixels(d + x1 * dbpp, dbpp, s + x1 * sbpp, sbpp, static_cast<std::size_t>(x2 - x1));
            }
        }
    });
}

}  // namespace imagesaver::transition
