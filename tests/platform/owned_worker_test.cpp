// The owned worker: joined when its work ends in time, left to end alone
// (with everything it shares) when it does not or when its owner gives up.
#include "platform/owned_worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>

using imagesaver::platform::TOwnedWorker;
using namespace std::chrono_literals;

namespace {

// Work that blocks until released, as a read from a stalled share does.
struct TBlockedWork {
    std::promise<void> Release;
    std::shared_future<void> Released = Release.get_future().share();
    std::shared_ptr<std::atomic<bool>> Ended = std::make_shared<std::atomic<bool>>(false);

    std::function<void()> Work() const
    {
        return [released = Released, ended = Ended] {
            released.wait();
            ended->store(true);
        };
    }
    // Waits (generously) for work that was left to end on its own.
    bool EndsAlone()
    {
        Release.set_value();
        for (int i = 0; i < 1000 && !Ended->load(); ++i)
            std::this_thread::sleep_for(10ms);
        return Ended->load();
    }
};

}  // namespace

TEST(OwnedWorker, WorkThatEndsIsJoined)
{
    auto ran = std::make_shared<std::atomic<bool>>(false);
    {
        TOwnedWorker worker(QStringLiteral("quick"), [ran] { ran->store(true); });
        EXPECT_TRUE(worker.Finish(std::chrono::steady_clock::now() + 60s));
        EXPECT_TRUE(ran->load());
        EXPECT_TRUE(worker.Done());
        EXPECT_TRUE(worker.Finish(std::chrono::steady_clock::now()));  // later calls answer the same
    }
    // The owner's end joins a worker it never waited for.
    ran->store(false);
    {
        TOwnedWorker worker(QStringLiteral("quick"), [ran] { ran->store(true); });
    }
    EXPECT_TRUE(ran->load());
}

TEST(OwnedWorker, WorkPastItsDeadlineIsLeftAndEndsAlone)
{
    TBlockedWork blocked;
    {
        TOwnedWorker worker(QStringLiteral("stalled"), blocked.Work());
        EXPECT_FALSE(worker.Finish(std::chrono::steady_clock::now() + 50ms));
        EXPECT_FALSE(worker.Done());
        // Left once, left for good: a later wait answers at once.
        EXPECT_FALSE(worker.Finish(std::chrono::steady_clock::now() + 24h));
    }  // the owner goes; nothing waits for the work
    EXPECT_TRUE(blocked.EndsAlone());
}

TEST(OwnedWorker, FinishUnlessWaitsUntilTheWorkEndsOrTheOwnerGivesUp)
{
    // The owner never gives up: the wait lasts as long as the work.
    {
        auto ran = std::make_shared<std::atomic<bool>>(false);
        TOwnedWorker worker(QStringLiteral("decode"), [ran] {
            std::this_thread::sleep_for(100ms);
            ran->store(true);
        });
        EXPECT_TRUE(worker.FinishUnless([] { return false; }));
        EXPECT_TRUE(ran->load());
    }
    // The owner gives up while the work is blocked: it is left.
    TBlockedWork blocked;
    std::atomic<bool> cancelled{false};
    {
        TOwnedWorker worker(QStringLiteral("decode"), blocked.Work());
        std::thread canceller([&cancelled] {
            std::this_thread::sleep_for(50ms);
            cancelled.store(true);
        });
        EXPECT_FALSE(worker.FinishUnless([&cancelled] { return cancelled.load(); }));
        canceller.join();
    }
    EXPECT_TRUE(blocked.EndsAlone());
}
