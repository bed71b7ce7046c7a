/*
 * Keeps the index of each non-empty screen, in desktop order, unless its rectangle equals that of
 * one already kept.
 */
#include "show/screen_plan.h"

#include <algorithm>

namespace imagesaver::show {

std::vector<int> ScreensToCover(const std::vector<QRect>& screens)
{
    std::vector<int> covered;
    for (int i = 0; i < static_cast<int>(screens.size()); ++i) {
        const QRect& area = screens[static_cast<std::size_t>(i)];
        if (area.isEmpty())
            continue;
        // For areas {A, A, empty, B} the result is {0, 3}: index 1 repeats index 0, and index 2
        // has no area.
        const bool mirrored = std::any_of(covered.begin(), covered.end(),
                                          [&](int earlier) { return screens[static_cast<std::size_t>(earlier)] == area; });
        if (!mirrored)
            covered.push_back(i);
    }
    return covered;
}

}  // namespace imagesaver::show
