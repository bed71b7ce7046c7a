#pragma once
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <utility>

namespace imagesaver::transition {

// The arithmetic of the driver's steps, shared by the display control and the
// frames tool so both walk through the same progress values.

// The progress a step moves to. Forward sums may exceed 100; SetProgress caps.
constexpr int NextStepProgress(int progress, int step, bool reverse)
{
    if (reverse)
        return progress < step ? 0 : progress - step;
    return progress + step;
}

constexpr int ClampProgress(int value) { return std::clamp(value, 0, 100); }

// The value a transition starts from and the one it ends at.
constexpr int StartProgress(bool reverse) { return reverse ? 100 : 0; }
constexpr int EndProgress(bool reverse) { return reverse ? 0 : 100; }
constexpr bool TransitionEnded(int progress, bool reverse) { return progress == EndProgress(reverse); }

// A reversed transition plays its style backwards. The picture on screen
// takes the incoming role (whole at 100, where a reversed transition starts)
// and the new picture the outgoing one (whole at 0, where it ends), so a
// reversed transition, too, ends on the new picture instead of taking it
// away again.
template <class Frame>
void OrderFramesForDirection(Frame& outgoing, Frame& incoming, bool reverse)
{
    if (reverse)
        std::swap(outgoing, incoming);
}

// The step property: 0 is stored as 1, values above 100 as 100.
constexpr int ClampStep(int step) { return std::clamp(step, 1, 100); }

// A millisecond tick counter; only unsigned 32-bit differences are used, so
// its wrap-around after 49 days is harmless.
inline std::uint32_t TickCount()
{
    using namespace std::chrono;
    return static_cast<std::uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace imagesaver::transition
