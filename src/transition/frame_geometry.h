#pragma once
#include "transition/mul_div.h"

namespace imagesaver::transition {

// The quantities every frame of a transition is computed from.
struct FrameGeometry {
    int W = 0, H = 0;  // picture size
    int p = 0;         // Progress, 0..100
    int x = 0, y = 0;  // revealed extents: the larger side is driven by p
    int N = 0;         // snap distance: MulDiv(max(W, H), Step, 90)
    bool reverse = false;
};

constexpr FrameGeometry ComputeFrameGeometry(int W, int H, int progress, int step, bool reverse = false)
{
    FrameGeometry g;
    g.W = W;
    g.H = H;
    g.p = progress;
    g.reverse = reverse;
    if (H > W) {
        g.y = MulDiv(H, progress, 100);
        g.x = MulDiv(g.y, W, H);
    } else {
        g.x = MulDiv(W, progress, 100);
        g.y = MulDiv(g.x, H, W);
    }
    g.N = MulDiv(W > H ? W : H, step, 90);
    return g;
}

}  // namespace imagesaver::transition
