#include "show/decode_slot.h"

#include "picture/picture_abandonable.h"

#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <utility>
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

// A decode in a library call that cannot stop, running until the test lets
// it go: the read that started it leaves it behind when cancelled.
struct HeldDecode : picture::AbandonableJob {
    explicit HeldDecode(std::shared_future<void> letGo, std::atomic<bool>* gone = nullptr) : letGo(std::move(letGo)), gone(gone) {}
    ~HeldDecode() override
    {
        if (gone)
            *gone = true;
    }
    void Work() override { letGo.wait(); }
    std::shared_future<void> letGo;
    std::atomic<bool>* gone;
};

// Starts `decode` as a read does, lending it `turn`, and cancels the read:
// the decode is left to finish alone. The read's own share of the turn goes
// with it.
void LeaveBehind(std::shared_ptr<HeldDecode> decode, std::shared_ptr<const TDecodeSlot::THold> turn)
{
    std::atomic<bool> cancelled{false};
    auto read = std::async(std::launch::async, [&] { return picture::AbandonableJob::Run(decode, &cancelled, turn); });
    cancelled = true;
    ASSERT_EQ(read.wait_for(60s), std::future_status::ready) << "a cancelled read waits for its decode";
    EXPECT_FALSE(read.get());
}

// A picture set aside during a decode that cannot stop: its decode runs on,
// and the next decode waits for it as for one under way (at most its
// patience), so two large decodes never add up; the turn is free once the
// decode has ended and let its memory go.
TEST(DecodeSlot, ADecodeLeftToFinishAloneKeepsItsTurnUntilItEnds)
{
    auto slot = std::make_shared<TDecodeSlot>();
    std::promise<void> letGo;
    std::atomic<bool> decodeGone{false};
    std::shared_ptr<const TDecodeSlot::THold> turn = TDecodeSlot::TakeShared(slot, 0ms);
    ASSERT_TRUE(turn);
    LeaveBehind(std::make_shared<HeldDecode>(letGo.get_future().share(), &decodeGone), std::exchange(turn, nullptr));

    // Stuck, it holds the next one up only for its patience.
    EXPECT_FALSE(TDecodeSlot::TakeShared(slot, 50ms)) << "the turn went while the decode left behind runs";

    auto next = std::async(std::launch::async, [&] {
        TDecodeSlot::THold hold = slot->Take(60s);
        return std::pair{hold.Held(), decodeGone.load()};
    });
    EXPECT_EQ(next.wait_for(100ms), std::future_status::timeout) << "the next decode did not wait";
    letGo.set_value();
    ASSERT_EQ(next.wait_for(60s), std::future_status::ready);
    const auto [held, gone] = next.get();
    EXPECT_TRUE(held);
    EXPECT_TRUE(gone) << "the turn went before the decode's memory";
}

// The show may end while a decode left behind still runs: the slot it holds
// a turn of stays until that decode frees it.
TEST(DecodeSlot, ATurnKeepsItsSlotPastTheShowsEnd)
{
    auto slot = std::make_shared<TDecodeSlot>();
    const std::weak_ptr<TDecodeSlot> kept = slot;
    std::promise<void> letGo;
    LeaveBehind(std::make_shared<HeldDecode>(letGo.get_future().share()), TDecodeSlot::TakeShared(slot, 0ms));
    slot.reset();
    EXPECT_FALSE(kept.expired());
    letGo.set_value();
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!kept.expired() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(kept.expired()) << "the slot outlives the last turn";
}

}  // namespace

}  // namespace imagesaver::show
