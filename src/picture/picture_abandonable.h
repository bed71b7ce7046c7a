#pragma once
#include <QString>

#include <atomic>
#include <memory>

#include "picture/picture_cancel.h"
#include "platform/owned_worker.h"

namespace imagesaver::picture {

// A decoding step a library runs in one call it cannot stop (libheif's and
// libavif's decodes). It runs on an owned worker that the read waits for,
// looking at the read's cancellation flag every few milliseconds: once the
// flag is set the read goes on at once and the worker is left to finish
// alone, keeping the job (and whatever it decodes into) alive until it is
// done, and the read's `hold` until that is let go.
class AbandonableJob {
public:
    virtual ~AbandonableJob() = default;

    // Runs `job` as above; false when the read was cancelled first.
    static bool Run(const std::shared_ptr<AbandonableJob>& job, const std::atomic<bool>* cancelled,
                    const TReadHold& hold = {})
    {
        platform::TOwnedWorker worker(QStringLiteral("picture decode"), [job = job, hold = hold]() mutable {
            job->Work();
            // A job left behind lets its memory go before the hold.
            job.reset();
            hold.reset();
        });
        return worker.FinishUnless([cancelled] { return ReadCancelled(cancelled); });
    }

protected:
    // The library's call; its results are members of the job.
    virtual void Work() = 0;
};

}  // namespace imagesaver::picture
