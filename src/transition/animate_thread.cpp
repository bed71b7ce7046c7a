#include "transition/animate_thread.h"

#include <QMetaObject>
#include <chrono>
#include <memory>

#include "transition/transition_steps.h"

namespace imagesaver::transition {

// The answer to one step request. The worker waits for it; the owner's thread
// gives it once it has run the step. The request itself travels as a posted
// call without arguments and the answer under plain locks: a blocking queued
// call would do the same, but its hand-over is invisible to race checkers.
class TStepAnswer {
public:
    void Give(bool ended)
    {
        {
            std::lock_guard lock(mutex_);
            ended_ = ended;
            given_ = true;
        }
        givenChanged_.notify_all();
    }
    bool Wait()
    {
        std::unique_lock lock(mutex_);
        givenChanged_.wait(lock, [this] { return given_; });
        return ended_;
    }

private:
    std::mutex mutex_;
    std::condition_variable givenChanged_;
    bool given_ = false;
    bool ended_ = true;
};

TAnimateThread::TAnimateThread(TAnimationOwner* owner, const TPacing& pacing) : owner_(owner), pacing_(pacing) {}

bool TAnimateThread::Join(QDeadlineTimer deadline)
{
    if (!wait(deadline))
        return false;
    std::lock_guard lock(mutex_);
    return true;
}

bool TAnimateThread::RunStepOnOwnerThread()
{
    auto answer = std::make_shared<TStepAnswer>();
    {
        std::lock_guard lock(mutex_);
        if (endRequested_)
            return true;
        pendingStep_ = answer;
    }
    // The request is served on the owner's thread unless this worker is told
    // to end first, which answers it; the owner tells every worker to end
    // before it goes away, so the answer always comes.
    QMetaObject::invokeMethod(this, "ServePendingStep", Qt::QueuedConnection);
    return answer->Wait();
}

void TAnimateThread::ServePendingStep()
{
    std::shared_ptr<TStepAnswer> answer;
    {
        std::lock_guard lock(mutex_);
        answer = std::move(pendingStep_);
    }
    if (answer)
        answer->Give(owner_->RunWorkerStep(this));
}

void TAnimateThread::RequestEnd()
{
    std::shared_ptr<TStepAnswer> unserved;
    {
        std::lock_guard lock(mutex_);
        endRequested_ = true;
        unserved = std::move(pendingStep_);
    }
    wake_.notify_all();
    // A step still waiting to be run is answered "ended" without running:
    // from here on the thread never waits for its owner, so the owner may
    // wait for the thread without serving anything.
    if (unserved)
        unserved->Give(true);
}

bool TAnimateThread::EndRequested() const
{
    std::lock_guard lock(mutex_);
    return endRequested_;
}

void TAnimateThread::Pause(unsigned ms)
{
    std::unique_lock lock(mutex_);
    wake_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return endRequested_; });
}

// Each step starts Delay milliseconds after the previous one started, or at
// once when the step itself took longer; time lost is not caught up.
void TAnimateThread::run()
{
    while (!EndRequested() && !pacing_.Halted()) {
        const std::uint32_t t0 = TickCount();
        const bool ended = RunStepOnOwnerThread();
        const std::uint32_t elapsed = TickCount() - t0;
        if (ended) {
            RequestEnd();
            continue;
        }
        const unsigned delay = pacing_.delay.load();
        if (elapsed < delay)
            Pause(delay - elapsed);
    }
    // The end is told by a call posted to this object (not by QThread's
    // finished signal, which Qt posts after the thread's last lock): a worker
    // deleted once it was waited for (StopTransition, the owner's destructor)
    // takes the call with it, and the call was made before the lock that
    // Join takes, so race checkers see it made before the deletion.
    QMetaObject::invokeMethod(
        this, [owner = owner_, worker = this] { owner->WorkerFinished(worker); }, Qt::QueuedConnection);
    std::lock_guard last(mutex_);  // what Join takes after the thread ended
}

}  // namespace imagesaver::transition
