#include "transition/rectangle_styles.h"

#include <cstdint>

namespace imagesaver::transition {

// The 57 rectangle styles are rows of one table. Every edge of every rectangle
// is one of a few quantities of the frame (0, W, x, W - x, x div 2 + 1, ...),
// computed once per frame into an array and looked up by name, so a row reads
// like the style's definition. The small asymmetries between rows (+1 on some
// edges, hW - 1 against hW + 1) are deliberate: at odd sizes they decide which
// middle row or column is covered before the final full draw.
//
// The smeared styles (16, 17, 33, 34) stretch the strip of W div 20 (or
// H div 20) just ahead of the wipe edge over the rest of the frame. Near the
// end that strip reaches beyond the picture, where there is no picture data:
// the stretch-copy cuts the source to the picture and spreads what remains
// over the destination, so the smear narrows into the picture itself and the
// last frames converge smoothly on it (no colour, no stale pixels).

namespace {

enum Q : std::uint8_t {
    Z,        // 0
    W_,       // W
    H_,       // H
    X,        // x
    Y,        // y
    HX,       // x div 2
    HY,       // y div 2
    HW,       // W div 2
    HH,       // H div 2
    CX1,      // (W - x) div 2
    CX2,      // (W + x) div 2
    CY1,      // (H - y) div 2
    CY2,      // (H + y) div 2
    WmX,      // W - x
    HmY,      // H - y
    XmW,      // x - W
    YmH,      // y - H
    W2mX,     // 2W - x
    H2mY,     // 2H - y
    HXp1,     // hx + 1
    WmHXm1,   // W - hx - 1
    WmHX,     // W - hx
    HWp1,     // hW + 1
    HWm1,     // hW - 1
    HYp1,     // hy + 1
    HmHYm1,   // H - hy - 1
    HmHY,     // H - hy
    HHp1,     // hH + 1
    HHm1,     // hH - 1
    XmWd2,    // (x - W) div 2
    YmHd2,    // (y - H) div 2
    WmXd2pW,  // (W - x) div 2 + W
    HmYd2pH,  // (H - y) div 2 + H
    XpW20,    // x + W div 20
    WmXmW20,  // W - x - W div 20
    YpH20,    // y + H div 20
    HmYmH20,  // H - y - H div 20
    QCount
};

struct R {
    Q l, t, r, b;
};
struct Copy {
    R dest, src;
};
struct StyleRow {
    FoldBand fold;
    std::uint8_t count;
    Copy copies[4];
};

constexpr R Full{Z, Z, W_, H_};
constexpr Copy Same(R r) { return Copy{r, r}; }

// clang-format off
constexpr StyleRow kStyles[57] = {
    /*  1 */ {FoldBand::None, 1, {{{WmX, Z, W_, H_}, Full}}},
    /*  2 */ {FoldBand::None, 1, {{{Z, Z, X, H_}, Full}}},
    /*  3 */ {FoldBand::None, 1, {{{WmX, Z, W2mX, H_}, Full}}},
    /*  4 */ {FoldBand::None, 1, {{{XmW, Z, X, H_}, Full}}},
    /*  5 */ {FoldBand::None, 1, {Same({Z, Z, X, H_})}},
    /*  6 */ {FoldBand::None, 1, {Same({WmX, Z, W_, H_})}},
    /*  7 */ {FoldBand::None, 1, {{{Z, Z, W2mX, H_}, {Z, Z, X, H_}}}},
    /*  8 */ {FoldBand::None, 1, {{{XmW, Z, W_, H_}, {WmX, Z, W_, H_}}}},
    /*  9 */ {FoldBand::None, 1, {{{XmW, Z, W2mX, H_}, {CX1, Z, CX2, H_}}}},
    /* 10 */ {FoldBand::None, 1, {{{CX1, Z, CX2, H_}, Full}}},
    /* 11 */ {FoldBand::None, 1, {Same({CX1, Z, CX2, H_})}},
    /* 12 */ {FoldBand::None, 2, {Same({Z, Z, HXp1, H_}), Same({WmHXm1, Z, W_, H_})}},
    /* 13 */ {FoldBand::None, 2, {{{Z, Z, HXp1, H_}, {Z, Z, HWp1, H_}}, {{WmHXm1, Z, W_, H_}, {HW, Z, W_, H_}}}},
    /* 14 */ {FoldBand::Left, 1, {Same({Z, Z, X, H_})}},
    /* 15 */ {FoldBand::Right, 1, {Same({WmX, Z, W_, H_})}},
    /* 16 */ {FoldBand::None, 2, {Same({Z, Z, X, H_}), {{X, Z, W_, H_}, {X, Z, XpW20, H_}}}},
    /* 17 */ {FoldBand::None, 2, {Same({WmX, Z, W_, H_}), {{Z, Z, WmX, H_}, {WmXmW20, Z, WmX, H_}}}},
    /* 18 */ {FoldBand::None, 1, {{{Z, HmY, W_, H_}, Full}}},
    /* 19 */ {FoldBand::None, 1, {{{Z, Z, W_, Y}, Full}}},
    /* 20 */ {FoldBand::None, 1, {{{Z, HmY, W_, H2mY}, Full}}},
    /* 21 */ {FoldBand::None, 1, {{{Z, YmH, W_, Y}, Full}}},
    /* 22 */ {FoldBand::None, 1, {Same({Z, Z, W_, Y})}},
    /* 23 */ {FoldBand::None, 1, {Same({Z, HmY, W_, H_})}},
    /* 24 */ {FoldBand::None, 1, {{{Z, Z, W_, H2mY}, {Z, Z, W_, Y}}}},
    /* 25 */ {FoldBand::None, 1, {{{Z, YmH, W_, H_}, {Z, HmY, W_, H_}}}},
    /* 26 */ {FoldBand::None, 1, {{{Z, YmH, W_, H2mY}, {Z, CY1, W_, CY2}}}},
    /* 27 */ {FoldBand::None, 1, {{{Z, CY1, W_, CY2}, Full}}},
    /* 28 */ {FoldBand::None, 1, {Same({Z, CY1, W_, CY2})}},
    /* 29 */ {FoldBand::None, 2, {Same({Z, Z, W_, HYp1}), Same({Z, HmHYm1, W_, H_})}},
    /* 30 */ {FoldBand::None, 2, {{{Z, Z, W_, HYp1}, {Z, Z, W_, HHp1}}, {{Z, HmHYm1, W_, H_}, {Z, HH, W_, H_}}}},
    /* 31 */ {FoldBand::Top, 1, {Same({Z, Z, W_, Y})}},
    /* 32 */ {FoldBand::Bottom, 1, {Same({Z, HmY, W_, H_})}},
    /* 33 */ {FoldBand::None, 2, {Same({Z, Z, W_, Y}), {{Z, Y, W_, H_}, {Z, Y, W_, YpH20}}}},
    /* 34 */ {FoldBand::None, 2, {Same({Z, HmY, W_, H_}), {{Z, Z, W_, HmY}, {Z, HmYmH20, W_, HmY}}}},
    /* 35 */ {FoldBand::None, 1, {{{WmX, HmY, W_, H_}, Full}}},
    /* 36 */ {FoldBand::None, 1, {{{WmX, Z, W_, Y}, Full}}},
    /* 37 */ {FoldBand::None, 1, {{{Z, Z, X, Y}, Full}}},
    /* 38 */ {FoldBand::None, 1, {{{Z, HmY, X, H_}, Full}}},
    /* 39 */ {FoldBand::None, 1, {{{WmX, HmY, W2mX, H2mY}, Full}}},
    /* 40 */ {FoldBand::None, 1, {{{WmX, YmH, W2mX, Y}, Full}}},
    /* 41 */ {FoldBand::None, 1, {{{XmW, YmH, X, Y}, Full}}},
    /* 42 */ {FoldBand::None, 1, {{{XmW, HmY, X, H2mY}, Full}}},
    /* 43 */ {FoldBand::None, 1, {Same({Z, Z, X, Y})}},
    /* 44 */ {FoldBand::None, 1, {Same({Z, HmY, X, H_})}},
    /* 45 */ {FoldBand::None, 1, {Same({WmX, HmY, W_, H_})}},
    /* 46 */ {FoldBand::None, 1, {Same({WmX, Z, W_, Y})}},
    /* 47 */ {FoldBand::None, 1, {{{Z, Z, W2mX, H2mY}, {Z, Z, X, Y}}}},
    /* 48 */ {FoldBand::None, 1, {{{Z, YmH, W2mX, H_}, {Z, HmY, X, H_}}}},
    /* 49 */ {FoldBand::None, 1, {{{XmW, YmH, W_, H_}, {WmX, HmY, W_, H_}}}},
    /* 50 */ {FoldBand::None, 1, {{{XmW, Z, W_, H2mY}, {WmX, Z, W_, Y}}}},
    /* 51 */ {FoldBand::None, 1, {{{XmW, YmH, W2mX, H2mY}, {CX1, CY1, CX2, CY2}}}},
    /* 52 */ {FoldBand::None, 1, {{{CX1, CY1, CX2, CY2}, Full}}},
    /* 53 */ {FoldBand::None, 1, {Same({CX1, CY1, CX2, CY2})}},
    /* 54 */ {FoldBand::None, 4, {Same({Z, Z, W_, HY}), Same({Z, HmHY, W_, H_}), Same({Z, Z, HX, H_}),
                                 Same({WmHX, Z, W_, H_})}},
    /* 55 */ {FoldBand::None, 4, {Same({Z, Z, HXp1, HYp1}), Same({Z, HmHYm1, HXp1, H_}),
                                 Same({WmHXm1, HmHYm1, W_, H_}), Same({WmHXm1, Z, W_, HYp1})}},
    /* 56 */ {FoldBand::None, 4, {{{Z, Z, HXp1, HYp1}, {Z, Z, HWp1, HHp1}},
                                 {{Z, HmHY, HXp1, H_}, {Z, HHp1, HWp1, H_}},
                                 {{WmHX, HmHY, W_, H_}, {HWp1, HHp1, W_, H_}},
                                 {{WmHX, Z, W_, HYp1}, {HWp1, Z, W_, HHp1}}}},
    /* 57 */ {FoldBand::None, 4, {{{XmWd2, Z, HXp1, HHp1}, {Z, Z, HWp1, HHp1}},
                                 {{HWm1, YmHd2, W_, HYp1}, {HWm1, Z, W_, HHp1}},
                                 {{WmHX, HHm1, WmXd2pW, H_}, {HWp1, HHm1, W_, H_}},
                                 {{Z, HmHY, HWp1, HmYd2pH}, {Z, HHp1, HWp1, H_}}}},
};
// clang-format on

// Band width of the fold: half the revealed extent near the start, half the
// rest near the end, a tenth of the side in between.
int FoldWidth(int extent, int side)
{
    if (extent < side / 5)
        return extent / 2;
    if (side - extent < side / 5)
        return (side - extent) / 2;
    return side / 10;
}

}  // namespace

RectangleStyleFrame RectangleStyleCopies(int style, const FrameGeometry& g)
{
    RectangleStyleFrame frame;
    if (style < 1 || style > 57)
        return frame;
    const int W = g.W, H = g.H, x = g.x, y = g.y;
    const int hx = x / 2, hy = y / 2, hW = W / 2, hH = H / 2;
    int q[QCount];
    q[Z] = 0;
    q[W_] = W;
    q[H_] = H;
    q[X] = x;
    q[Y] = y;
    q[HX] = hx;
    q[HY] = hy;
    q[HW] = hW;
    q[HH] = hH;
    q[CX1] = (W - x) / 2;
    q[CX2] = (W + x) / 2;
    q[CY1] = (H - y) / 2;
    q[CY2] = (H + y) / 2;
    q[WmX] = W - x;
    q[HmY] = H - y;
    q[XmW] = x - W;
    q[YmH] = y - H;
    q[W2mX] = 2 * W - x;
    q[H2mY] = 2 * H - y;
    q[HXp1] = hx + 1;
    q[WmHXm1] = W - hx - 1;
    q[WmHX] = W - hx;
    q[HWp1] = hW + 1;
    q[HWm1] = hW - 1;
    q[HYp1] = hy + 1;
    q[HmHYm1] = H - hy - 1;
    q[HmHY] = H - hy;
    q[HHp1] = hH + 1;
    q[HHm1] = hH - 1;
    q[XmWd2] = (x - W) / 2;
    q[YmHd2] = (y - H) / 2;
    q[WmXd2pW] = (W - x) / 2 + W;
    q[HmYd2pH] = (H - y) / 2 + H;
    q[XpW20] = x + W / 20;
    q[WmXmW20] = W - x - W / 20;
    q[YpH20] = y + H / 20;
    q[HmYmH20] = H - y - H / 20;

    const auto rect = [&q](const R& r) { return FrameRect{q[r.l], q[r.t], q[r.r], q[r.b]}; };
    const StyleRow& row = kStyles[style - 1];
    frame.copyCount = row.count;
    for (int i = 0; i < row.count; ++i)
        frame.copies[size_t(i)] = RectangleCopy{rect(row.copies[i].dest), rect(row.copies[i].src)};

    frame.fold = row.fold;
    switch (row.fold) {
    case FoldBand::None:
        break;
    case FoldBand::Left: {
        const int b = FoldWidth(x, W);
        frame.foldBand = {x, 0, x + b, H};
        frame.foldSource = {x + b, 0, x + 2 * b, H};
        break;
    }
    case FoldBand::Right: {
        const int b = FoldWidth(x, W);
        frame.foldBand = {W - x - b, 0, W - x, H};
        frame.foldSource = {W - x - 2 * b, 0, W - x - b, H};
        break;
    }
    case FoldBand::Top: {
        const int b = FoldWidth(y, H);
        frame.foldBand = {0, y, W, y + b};
        frame.foldSource = {0, y + b, W, y + 2 * b};
        break;
    }
    case FoldBand::Bottom: {
        const int b = FoldWidth(y, H);
        frame.foldBand = {0, H - y - b, W, H - y};
        frame.foldSource = {0, H - y - 2 * b, W, H - y - b};
        break;
    }
    }
    return frame;
}

}  // namespace imagesaver::transition
