#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "picture/picture_cancel.h"

namespace imagesaver::picture {

// A decoding step a library runs in one call it cannot stop (libheif's and
// libavif's decodes). It runs on a thread of its own that the read waits for,
// looking at the read's cancellation flag every few milliseconds: once the
// flag is set the read goes on at once and the thread finishes alone,
// keeping the job (and whatever it decodes into) alive until it is done.
class AbandonableJob {
public:
    virtual ~AbandonableJob() = default;

    // Runs `job` as above; false when the read was cancelled first.
    static bool Run(const std::shared_ptr<AbandonableJob>& job, const std::atomic<bool>* cancelled)
    {
        std::thread worker([job] { job->RunToEnd(); });
        std::unique_lock lock(job->mutex_);
        while (!job->finished_.wait_for(lock, std::chrono::milliseconds(10), [&] { return job->done_; })) {
            if (ReadCancelled(cancelled)) {
                lock.unlock();
                worker.detach();
                return false;
            }
        }
        lock.unlock();
        worker.join();
        return true;
    }

protected:
    // The library's call; its results are members of the job.
    virtual void Work() = 0;

private:
    void RunToEnd()
    {
        Work();
        std::lock_guard lock(mutex_);
        done_ = true;
        finished_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable finished_;
    bool done_ = false;
};

}  // namespace imagesaver::picture
