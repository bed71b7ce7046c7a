#pragma once

namespace imagesaver::transition {

// The 128 style numbers fall into four families sharing one frame procedure.
constexpr int kMaxStyle = 127;
constexpr bool IsRectangleStyle(int s) { return s >= 1 && s <= 57; }
constexpr bool IsRegionStyle(int s) { return (s >= 58 && s <= 117) || (s >= 123 && s <= 127); }
constexpr bool IsPixelStyle(int s) { return s >= 118 && s <= 122; }
// The pixel style that blends the old picture into the new one.
constexpr int kCrossFadeStyle = 118;

}  // namespace imagesaver::transition
