#pragma once
#include <functional>
#include <memory>

class QObject;

namespace imagesaver::platform {

// How a worker hands a result to its owner, a QObject on another thread:
// Post queues a call to run on the owner's thread unless the owner has
// closed the hand-off. The owner closes it as it goes, or when it abandons
// the work (on its own thread): from then on nothing is posted, and a call
// posted before but not yet run is dropped when its turn comes, so a result
// of abandoned work never reaches the owner. A post is made under the lock
// Close takes, so it is either queued while the owner lives (Qt drops it
// should the owner go first) or not made at all. Copies share one hand-off:
// the owner keeps one and gives the worker another.
class TOwnerHandOff {
public:
    explicit TOwnerHandOff(QObject* owner);

    // Any thread: queues `call` for the owner's thread; false when closed.
    bool Post(std::function<void()> call) const;
    // The owner's thread: nothing posted runs after this.
    void Close() const;
    bool IsOpen() const;

private:
    struct TState;
    std::shared_ptr<TState> state_;
};

}  // namespace imagesaver::platform
