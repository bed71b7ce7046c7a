#include "transition/animate_thread.h"

#include <QMetaObject>
#include <chrono>

#include "transition/prismscreen.h"
#include "transition/transition_steps.h"

TAnimateThread::TAnimateThread(TCustomPrismscreen* owner) : owner_(owner) {}

void TAnimateThread::RequestEnd()
{
    {
        std::lock_guard lock(mutex_);
        endRequested_ = true;
    }
    wake_.notify_all();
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
    while (!EndRequested() && !owner_->manual_.load() && !owner_->stopping_.load()) {
        const std::uint32_t t0 = TickCount();
        bool ended = true;
        QMetaObject::invokeMethod(
            owner_, [this, &ended] { ended = owner_->WorkerStep(this); }, Qt::BlockingQueuedConnection);
        const std::uint32_t elapsed = TickCount() - t0;
        if (ended) {
            RequestEnd();
            continue;
        }
        const unsigned delay = owner_->delay_.load();
        if (elapsed < delay)
            Pause(delay - elapsed);
    }
}
