#pragma once
#include <atomic>
#include <cstdint>

namespace imagesaver::transition {

class TAnimateThread;

// What a worker reads between steps, on its own thread, and the control
// writes on its. Plain values rather than calls to the control: the worker
// may still read them while the control is being destroyed, until the
// control has ended it.
struct TPacing {
    std::atomic<bool> manual{false};
    std::atomic<bool> stopping{false};
    // From the start of one step to the start of the next, in milliseconds.
    std::atomic<std::uint16_t> delay{30};

    // The steps are no longer to be paced.
    bool Halted() const { return manual.load() || stopping.load(); }
};

// What a worker asks of the control whose transition it paces, on the
// control's thread.
class TAnimationOwner {
public:
    // Runs one step for `worker`, unless it is no longer the current one;
    // true when the transition has ended.
    virtual bool RunWorkerStep(TAnimateThread* worker) = 0;
    // The end of a worker that was not waited for.
    virtual void WorkerFinished(TAnimateThread* worker) = 0;

protected:
    ~TAnimationOwner() = default;
};

}  // namespace imagesaver::transition
