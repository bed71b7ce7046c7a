#pragma once
#include <QThread>
#include <condition_variable>
#include <mutex>

class TCustomPrismscreen;

// The driver's worker: it only keeps time. Every Delay milliseconds it asks
// the main thread to run one step of its owner and blocks until that step has
// run; rendering, painting and events all stay on the main thread. It ends
// when the transition reaches its end, when the owner switches to manual mode
// or stops, or when asked to.
class TAnimateThread : public QThread {
    Q_OBJECT
public:
    explicit TAnimateThread(TCustomPrismscreen* owner);

    // Asks the thread to end at its next check and cuts a pending sleep short.
    void RequestEnd();
    bool EndRequested() const;

protected:
    void run() override;

private:
    // Sleeps up to `ms` milliseconds; returns early when an end is requested.
    void Pause(unsigned ms);

    TCustomPrismscreen* owner_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool endRequested_ = false;
};
