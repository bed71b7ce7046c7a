#pragma once

class TAnimateThread;

// What a worker needs from the control whose transition it paces. The worker
// reads the first two between steps on its own thread; the others run on the
// control's thread.
class TAnimationOwner {
public:
    // True once the steps are no longer to be paced: the control went to
    // manual mode or is stopping the transition.
    virtual bool PacingHalted() const = 0;
    // The time from the start of one step to the start of the next, in
    // milliseconds.
    virtual unsigned StepDelayMs() const = 0;
    // Runs one step for `worker`, unless it is no longer the current one;
    // true when the transition has ended.
    virtual bool RunWorkerStep(TAnimateThread* worker) = 0;
    // The end of a worker that was not waited for.
    virtual void WorkerFinished(TAnimateThread* worker) = 0;

protected:
    ~TAnimationOwner() = default;
};
