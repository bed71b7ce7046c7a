#pragma once
#include <QPoint>
#include <optional>

#include "transition/region.h"

namespace imagesaver::transition {

// The shape builders of the region styles. A is the extent along the width,
// B the extent along the height; hk and vk choose the kind of rows and of
// columns (0: none in that direction). The strip builders return no value
// when they added no shape at all. The random ones draw from Random(n) of
// platform/random.h in a fixed order, so a seed reproduces a frame.

// The rectangle with corners rounded by quarter ellipses ew x eh.
Region RoundRectRegion(int l, int t, int r, int b, int ew, int eh);
// The closed triangle through three points, filled by the winding rule.
Region TriangleRegion(QPoint a, QPoint b, QPoint c);
// 5-pixel bands with a period of 10: blinds, combs and grids.
std::optional<Region> BandsRegion(int A, int B, int W, int H, int snap, int hk, int vk);
// 5-pixel strips with random ends.
std::optional<Region> RaggedRegion(int A, int B, int W, int H, int hk, int vk);
// A wipe with squares scattered ahead of its edge.
std::optional<Region> ScatterRegion(int A, int B, int W, int H, int hk, int vk);
// Squares on a grid, each chosen with probability p/100.
std::optional<Region> BlocksRegion(int W, int H, int p);

// The same builders adding their shapes to a builder that unites them later;
// they return whether they added anything.
bool AddBands(RegionBuilder& out, int A, int B, int W, int H, int snap, int hk, int vk);
bool AddRagged(RegionBuilder& out, int A, int B, int W, int H, int hk, int vk);
bool AddScatter(RegionBuilder& out, int A, int B, int W, int H, int hk, int vk);
bool AddBlocks(RegionBuilder& out, int W, int H, int p);

}  // namespace imagesaver::transition
