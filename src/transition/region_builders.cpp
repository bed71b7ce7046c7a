/*
 * Builds the pixel sets of the strip, scatter and block region styles by feeding rectangles into a
 * RegionBuilder, which unites them all when Build is called. Each strip pattern is written once,
 * for rows. The public Add functions reuse it for columns by passing height and width exchanged,
 * with a lambda that swaps x and y back. The random patterns call platform::Random in a fixed
 * sequence, so the number and order of draws must stay the same for a seed to reproduce a frame.
 */
#include "transition/region_builders.h"

#include <algorithm>

#include "platform/random.h"

namespace imagesaver::transition {

Region RoundRectRegion(int l, int t, int r, int b, int ew, int eh)
{
    return Region::RoundRect(l, t, r, b, ew, eh);
}

Region TriangleRegion(QPoint a, QPoint b, QPoint c)
{
    return Region::Polygon({a, b, c});
}

namespace {

// Build runs only when a shape went in, so callers can tell "no shape" (no value) apart from a
// region that came out empty.
std::optional<Region> Finish(RegionBuilder& builder, bool added)
{
    if (!added)
        return std::nullopt;
    return builder.Build();
}

// Rows and columns follow the same rules with the axes exchanged; `add`
// receives (along, across) coordinates and turns them into a rectangle.
template <class AddFn>
bool AddBandPasses(AddFn add, int A, int W, int H, int snap, int kind)
{
    bool added = false;
    // First half, A up to W: bands 5 pixels tall at a 10-pixel period grow from the right (kinds
    // 1, 5), from the left (2, 4) or from alternating sides (3). Once A comes within snap of W
    // they jump to full width.
    if (A <= W) {
        if (A + snap > W)
            A = W;
        for (int i = 0; i < H + 5; i += 10) {
            switch (kind) {
            case 1:
            case 5:
                add(W - A, i, W, i + 5);
                break;
            case 2:
            case 4:
                add(0, i, A, i + 5);
                break;
            case 3:
                add(W - A, i, W, i + 5);
                add(0, i + 5, A, i + 10);
                break;
            // Any other kind adds nothing and leaves added false.
            default:
                continue;
            }
            added = true;
        }
    } else {
        // Second half, A beyond W: the first half's bands are drawn full width and the gaps
        // between them fill from 2W - A or up to A - W. E.g. W = 100, A = 150, kind 1: rows 0 to 5
        // are full, and rows 5 to 10 run from x 50 to 100.
        for (int i = 5; i < H + 5; i += 10) {
            add(0, i - 5, W, i);
            added = true;
            if (kind == 1 || kind == 4)
                add(2 * W - A, i, W, i + 5);
            else if (kind == 2 || kind == 5)
                add(0, i, A - W, i + 5);
        }
    }
    return added;
}

// Two independent draws from Random(c), taken in order.
int Jitter(int c)
{
    // Two statements fix which draw comes first; in the single expression Random(c) - Random(c)
    // the calls could run in either order.
    const int r1 = platform::Random(c);
    const int r2 = platform::Random(c);
    return r1 - r2;
}

template <class AddFn>
bool AddRaggedStrips(AddFn add, int A, int W, int H, int kind)
{
    // The jitter bound c is a seventh of the width until A reaches W, then 0.
    const int c = A < W ? W / 7 : 0;
    bool added = false;
    for (int top = 0; top < H; top += 5) {
        // Strips step by 5 rows but are 5 + H % 5 tall, so neighbours overlap and the union
        // absorbs it. E.g. H = 23 gives 8-row strips at tops 0, 5, ..., 20.
        const int bottom = top + 5 + H % 5;
        switch (kind) {
        case 1:
            add(W - A + Jitter(c), top, W, bottom);
            break;
        case 2:
            add(0, top, A + Jitter(c), bottom);
            break;
        // Kind 3 opens from the centre, each half about A / 2 wide; the default closes in from
        // both edges. Each Jitter is drawn just before its own rectangle.
        case 3: {
            const int j1 = Jitter(c);
            add((W - A + j1) / 2, top, W / 2, bottom);
            const int j2 = Jitter(c);
            add(W / 2, top, (W + A + j2) / 2, bottom);
            break;
        }
        default: {
            const int j1 = Jitter(c);
            add(W - (A + j1) / 2, top, W, bottom);
            const int j2 = Jitter(c);
            add(0, top, (A + j2) / 2, bottom);
            break;
        }
        }
        added = true;
    }
    return added;
}

template <class AddFn>
bool AddScatterStrips(AddFn add, int A, int W, int H, int kind)
{
    // E.g. W = 1000: E = 100, f = 5, count = 20 squares, t = 15, and rows advance by 2 so each
    // square overlaps the next row's. Once A reaches W, count is 0 and only the wipe remains.
    const int E = A < W ? W / 10 : 0;  // depth of the scatter zone
    const int f = std::max(E / 20, 2); // square size
    const int count = E / f;
    const int t = ((3 * E) / f) / 4;
    bool added = false;
    for (int top = 0; top < H; top += f / 2) {
        if (kind == 1)
            add(W - A, top, W, top + f);
        else
            add(0, top, A, top + f);
        added = true;
        // Each row draws Random(i) once for every i from count down to 1, kept or not. Square i
        // sits i squares beyond the edge: left of it for kind 1, right of it otherwise.
        for (int i = count; i >= 1; --i) {
            // near squares are kept with probability 2/i, far ones with 1/i
            const int flag = i <= t ? 1 : 0;
            if (flag >= platform::Random(i)) {
                if (kind == 1)
                    add(W - A - i * f, top, W - A - i * f + f, top + f);
                else
                    add(A + (i - 1) * f, top, A + i * f, top + f);
            }
        }
    }
    return added;
}

} // namespace

bool AddBands(RegionBuilder& out, int A, int B, int W, int H, int snap, int hk, int vk)
{
    bool added = false;
    // Rows measure A across the width; columns rerun the same code with B and the axes exchanged.
    // Rows come first, which fixes the draw order of the random builders.
    if (hk != 0)
        added |= AddBandPasses([&](int a1, int c1, int a2, int c2) { out.Add(a1, c1, a2, c2); }, A, W, H, snap, hk);
    if (vk != 0)
        added |= AddBandPasses([&](int a1, int c1, int a2, int c2) { out.Add(c1, a1, c2, a2); }, B, H, W, snap, vk);
    return added;
}

bool AddRagged(RegionBuilder& out, int A, int B, int W, int H, int hk, int vk)
{
    bool added = false;
    if (hk != 0)
        added |= AddRaggedStrips([&](int a1, int c1, int a2, int c2) { out.Add(a1, c1, a2, c2); }, A, W, H, hk);
    if (vk != 0)
        added |= AddRaggedStrips([&](int a1, int c1, int a2, int c2) { out.Add(c1, a1, c2, a2); }, B, H, W, vk);
    return added;
}

bool AddScatter(RegionBuilder& out, int A, int B, int W, int H, int hk, int vk)
{
    bool added = false;
    if (hk != 0)
        added |= AddScatterStrips([&](int a1, int c1, int a2, int c2) { out.Add(a1, c1, a2, c2); }, A, W, H, hk);
    if (vk != 0)
        added |= AddScatterStrips([&](int a1, int c1, int a2, int c2) { out.Add(c1, a1, c2, a2); }, B, H, W, vk);
    return added;
}

bool AddBlocks(RegionBuilder& out, int W, int H, int p)
{
    // E.g. 800 x 600 with p = 30 gives s = 12 + 3 = 15. Squares are 2s wide and centred on grid
    // points, so chosen neighbours overlap. One Random(100) draw is taken per point, column by
    // column, whatever p is.
    const int s = std::max(std::min(W, H) / 50 + p / 10, 1);
    bool added = false;
    for (int cx = 0; cx < W; cx += s)
        for (int cy = 0; cy < H; cy += s)
            if (platform::Random(100) < p) {
                out.Add(cx - s, cy - s, cx + s, cy + s);
                added = true;
            }
    return added;
}

std::optional<Region> BandsRegion(int A, int B, int W, int H, int snap, int hk, int vk)
{
    RegionBuilder b;
    const bool added = AddBands(b, A, B, W, H, snap, hk, vk);
    return Finish(b, added);
}

std::optional<Region> RaggedRegion(int A, int B, int W, int H, int hk, int vk)
{
    RegionBuilder b;
    const bool added = AddRagged(b, A, B, W, H, hk, vk);
    return Finish(b, added);
}

std::optional<Region> ScatterRegion(int A, int B, int W, int H, int hk, int vk)
{
    RegionBuilder b;
    const bool added = AddScatter(b, A, B, W, H, hk, vk);
    return Finish(b, added);
}

std::optional<Region> BlocksRegion(int W, int H, int p)
{
    RegionBuilder b;
    const bool added = AddBlocks(b, W, H, p);
    return Finish(b, added);
}

}  // namespace imagesaver::transition
