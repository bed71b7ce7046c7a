#include "show/decode_slot.h"

#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

namespace imagesaver::show {

namespace {

using namespace std::chrono_literals;

TEST(DecodeSlot, PreparationsOfSeveralMonitorsDecodeOneAtATime)
{
    TDecodeSlot slot;
    std::atomic<int> inside{0}, most{0}, turns{0};
    std::vector<std::thread> monitors;
    for (int m = 0; m < 3; ++m)
        monitors.emplace_back([&] {
            for (int i = 0; i < 20; ++i) {
                const TDecodeSlot::THold hold = slot.Take(60s);
                ASSERT_TRUE(hold.Held());
                const int now = ++inside;
                int seen = most.load();
                while (now > seen && !most.compare_exchange_weak(seen, now)) {
                }
                std::this_thread::sleep_for(100us);
                --inside;
                ++turns;
            }
        });
    for (std::thread& t : monitors)
        t.join();
    EXPECT_EQ(turns.load(), 60);
    EXPECT_EQ(most.load(), 1);
}

// A preparation stuck on a stalled disk keeps its turn: the others wait for
// it only so long, or until they are abandoned, and then go their own way.
TEST(DecodeSlot, AWaitEndsAfterItsPatienceOrWhenCancelled)
{
    TDecodeSlot slot;
    TDecodeSlot::THold stuck = slot.Take(0ms);
    ASSERT_TRUE(stuck.Held());

    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(slot.Take(50ms).Held());
    EXPECT_GE(std::chrono::steady_clock::now() - start, 50ms);

    std::atomic<bool> cancelled{false};
    auto waiting = std::async(std::launch::async, [&] { return slot.Take(3600s, &cancelled).Held(); });
    cancelled = true;
    ASSERT_EQ(waiting.wait_for(60s), std::future_status::ready) << "a cancelled wait does not end";
    EXPECT_FALSE(waiting.get());

    // Freed, the slot goes to the next one that asks; a hold that is moved
    // frees it once.
    stuck = TDecodeSlot::THold();
    TDecodeSlot::THold next = slot.Take(0ms);
    ASSERT_TRUE(next.Held());
    TDecodeSlot::THold moved = std::move(next);
    EXPECT_FALSE(slot.Take(0ms).Held());
    moved = TDecodeSlot::THold();
    EXPECT_TRUE(slot.Take(0ms).Held());
}

}  // namespace

}  // namespace imagesaver::show
