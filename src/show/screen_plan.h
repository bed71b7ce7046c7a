#pragma once
#include <QRect>

#include <vector>

namespace imagesaver::show {

// Which monitors the full-screen show covers. Kept apart from QScreen so it
// is checked without a display.

// The screens that get a show window of their own, as positions in
// `screens` (the desktop's order): every screen with an area, except one
// that shows exactly the area of an earlier one (a mirrored monitor, or a
// second name for the same output), which that earlier window covers.
std::vector<int> ScreensToCover(const std::vector<QRect>& screens);

}  // namespace imagesaver::show
