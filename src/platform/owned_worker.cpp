/*
 * Runs the work on a std::thread that shares a TState with its owner. When the work returns, the
 * thread sets Done under the mutex and notifies. Finish and FinishUnless wait for that, then
 * JoinOrLeave either joins or detaches the thread. The finished_ flag lets only the first of these
 * calls, or the destructor, wait; later calls return joined_ at once.
 */
#include "platform/owned_worker.h"

#include <condition_variable>
#include <mutex>

#include "platform/debug_log.h"

namespace imagesaver::platform {

struct TOwnedWorker::TState {
    std::mutex Mutex;
    std::condition_variable Ended;
    bool Done = false;
};

TOwnedWorker::TOwnedWorker(QString what, std::function<void()> work)
    : state_(std::make_shared<TState>()), what_(std::move(what))
{
    // The state is captured by shared_ptr, so a detached thread can still set Done after its owner
    // is gone.
    thread_ = std::thread([state = state_, work = std::move(work)] {
        work();
        const std::lock_guard lock(state->Mutex);
        state->Done = true;
        state->Ended.notify_all();
    });
}

TOwnedWorker::~TOwnedWorker() { Finish(std::chrono::steady_clock::now() + kPatience); }

bool TOwnedWorker::Done() const
{
    const std::lock_guard lock(state_->Mutex);
    return state_->Done;
}

bool TOwnedWorker::Finish(std::chrono::steady_clock::time_point deadline)
{
    if (finished_)
        return joined_;
    finished_ = true;
    std::unique_lock lock(state_->Mutex);
    // The predicate covers spurious wakeups and also work that ended before the wait began.
    const bool done = state_->Ended.wait_until(lock, deadline, [this] { return state_->Done; });
    lock.unlock();
    return JoinOrLeave(done);
}

bool TOwnedWorker::FinishUnless(const std::function<bool()>& abandon)
{
    if (finished_)
        return joined_;
    finished_ = true;
    constexpr std::chrono::milliseconds kLook{10};
    std::unique_lock lock(state_->Mutex);
    bool done = false;
    while (!(done = state_->Ended.wait_for(lock, kLook, [this] { return state_->Done; }))) {
        // abandon runs without the lock, so a slow answer does not hold up the worker's final
        // write of Done.
        lock.unlock();
        const bool abandoned = abandon();
        lock.lock();
        if (abandoned) {
            // Work that ended while abandon was being asked is still joined rather than left.
            done = state_->Done;
            break;
        }
    }
    lock.unlock();
    return JoinOrLeave(done);
}

bool TOwnedWorker::JoinOrLeave(bool done)
{
    if (done) {
        thread_.join();
        joined_ = true;
        return true;
    }
    DebugLog("platform", QStringLiteral("%1: still at work; left to end on its own").arg(what_));
    thread_.detach();
    return false;
}

}  // namespace imagesaver::platform
