#pragma once
#include <QDeadlineTimer>
#include <QThread>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "transition/animation_owner.h"

namespace imagesaver::transition {

class TStepAnswer;

// The driver's worker: it only keeps time. Every Delay milliseconds it asks
// the main thread to run one step of its owner and blocks until that step has
// run; rendering, painting and events all stay on the main thread. It ends
// when the transition reaches its end, when the owner switches to manual mode
// or stops, or when asked to.
class TAnimateThread : public QThread {
    Q_OBJECT
public:
    // The worker lives on the owner's thread (it is created there), so what
    // it posts to itself runs there.
    TAnimateThread(TAnimationOwner* owner, const TPacing& pacing);

    // Asks the thread to end at its next check, cuts a pending sleep short
    // and answers a step request not yet run. Once it has returned the
    // thread ends without the owner's thread doing anything for it: Join may
    // block that thread.
    void RequestEnd();
    bool EndRequested() const;

    // Waits for the thread to end, as QThread::wait. Once it has ended, takes
    // the thread's lock once: the thread's last act releases it, so all it did
    // is ordered before what the caller does next (deleting it, say) in a
    // way race checkers see; Qt's own wait uses primitives they cannot see.
    bool Join(QDeadlineTimer deadline = QDeadlineTimer(QDeadlineTimer::Forever));

    // On the owner's thread: runs the step this worker waits for, if any. The
    // worker posts it to itself by name.
    Q_INVOKABLE void ServePendingStep();

protected:
    void run() override;

private:
    // Sleeps up to `ms` milliseconds; returns early when an end is requested.
    void Pause(unsigned ms);
    // Has the owner's thread run one step and waits for it; true when the
    // transition has ended (or the request was dropped unrun).
    bool RunStepOnOwnerThread();

    TAnimationOwner* owner_;
    const TPacing& pacing_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool endRequested_ = false;
    std::shared_ptr<TStepAnswer> pendingStep_;  // under mutex_
};

}  // namespace imagesaver::transition
