// The pacing thread's clock: when each step starts, given how long the steps
// before it took. The steps are simulated: a step starts when the wait after
// the one before is over, or when that one ends, whichever is later.
#include "transition/transition_steps.h"

#include <gtest/gtest.h>
#include <vector>

namespace imagesaver::transition {

namespace {

// The start of each step, in milliseconds from `first`, for steps taking
// `durations` milliseconds each.
std::vector<std::uint32_t> Starts(std::uint32_t first, const std::vector<std::uint32_t>& durations, unsigned delay)
{
    TStepClock clock(first);
    std::vector<std::uint32_t> starts;
    std::uint32_t now = first;
    for (const std::uint32_t duration : durations) {
        clock.Started(now);
        starts.push_back(now - first);
        now += duration;
        now += clock.WaitBeforeNext(now, delay);
    }
    return starts;
}

}  // namespace

TEST(StepClock, LateStepsAreMadeUpWithoutCrowdingTheFrames)
{
    struct Case {
        const char* what;
        std::vector<std::uint32_t> durations;
        std::vector<std::uint32_t> starts;
    };
    const Case cases[] = {
        {"steps shorter than Delay start Delay apart", {5, 5, 5, 5}, {0, 30, 60, 90}},
        // Without making it up every start after the late step would be 15
        // ms behind its time.
        {"a step 15 ms too long is made up by the next wait", {5, 45, 5, 5, 5}, {0, 30, 75, 90, 120}},
        // After a stall the steps come half a Delay apart until they are due
        // again.
        {"a stall is made up at twice the pace", {100, 5, 5, 5, 5, 5, 5}, {0, 100, 115, 130, 145, 160, 180}},
        {"steps that always take longer than Delay start as each ends", {40, 40, 40}, {0, 40, 80}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Starts(1000, c.durations, 30), c.starts) << c.what;
    // The millisecond counter wraps after 49 days; the clock only compares
    // differences.
    EXPECT_EQ(Starts(0xFFFFFFF0u, {5, 45, 5, 5}, 30), (std::vector<std::uint32_t>{0, 30, 75, 90}));
}

}  // namespace imagesaver::transition
