#pragma once
#include <QRect>

#include <vector>

// Which monitors the full-screen show covers, and what each monitor's show
// starts with. Kept apart from QScreen so it is checked without a display.

// The screens that get a show window of their own, as positions in
// `screens` (the desktop's order): every screen with an area, except one
// that shows exactly the area of an earlier one (a mirrored monitor, or a
// second name for the same output), which that earlier window covers.
std::vector<int> ScreensToCover(const std::vector<QRect>& screens);

// The list position a monitor's sequence starts behind (the runner's
// SequenceIndex before its first step), so that in list order the first
// monitor starts at the first picture, the second at the second, and so on,
// wrapping: monitors side by side do not show the same picture in step.
int FirstSequenceIndex(int monitor, int pictureCount);

