#include "show/picture_preparation.h"

#include "platform/debug_log.h"
#include "platform/timing_trace.h"
#include "show/scrambled_picture.h"

#include <QFileInfo>
#include <optional>
#include <sys/stat.h>

TFileStamp TFileStamp::Of(const QString& path)
{
    struct stat info {};
    if (path.isEmpty() || stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return TFileStamp();
    return TFileStamp{true, static_cast<qint64>(info.st_size),
                      static_cast<qint64>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
}

void PreparePicture(TPictureJob& job, const std::atomic<bool>* cancelled)
{
    job.Stamp = TFileStamp::Of(job.File);
    if (!job.Stamp.Exists) {
        if (!job.File.isEmpty())
            DebugLog("runner", QStringLiteral("picture %1 does not exist").arg(job.File));
        return;
    }
    TimingTrace("load-begin", job.File);
    if (job.Scrambled) {
        // The plain bytes go to a private temporary file that is gone again
        // before this returns, never to a fixed name in a shared folder.
        if (std::optional<TRestoredPicture> restored = RestoreScrambledPicture(job.File))
            job.Loaded = job.Composer.LoadPictureFile(restored->Path(), cancelled);
    } else {
        job.Loaded = job.Composer.LoadPictureFile(job.File, cancelled);
    }
    TimingTrace("load-end", job.File);
    if (!job.Loaded && !(cancelled && cancelled->load()))
        DebugLog("runner", QStringLiteral("picture %1 could not be loaded").arg(job.File));
}

TPicturePreparer::TPicturePreparer(QObject* parent) : QObject(parent) {}

TPicturePreparer::~TPicturePreparer()
{
    Abandon();
    if (worker_.joinable())
        worker_.join();
}

void TPicturePreparer::Start(TPictureJob job, Finished finished)
{
    if (busy_)
        return;
    // The previous worker has delivered its result, so it has ended or is
    // about to: joining it costs nothing.
    if (worker_.joinable())
        worker_.join();
    busy_ = true;
    finished_ = std::move(finished);
    cancelled_ = std::make_shared<std::atomic<bool>>(false);
    worker_ = std::thread([this, job = std::move(job), cancelled = cancelled_]() mutable {
        PreparePicture(job, cancelled.get());
        // Queued by name, like the transition's worker: Qt drops the call
        // when this object is gone by then. Posted under the lock Deliver
        // takes, so everything the worker did happens before what the main
        // thread does with the call.
        const std::lock_guard<std::mutex> lock(resultMutex_);
        result_ = std::move(job);
        QMetaObject::invokeMethod(this, "Deliver", Qt::QueuedConnection);
    });
}

void TPicturePreparer::Deliver()
{
    std::optional<TPictureJob> job;
    {
        const std::lock_guard<std::mutex> lock(resultMutex_);
        job.swap(result_);
    }
    if (!job)
        return;
    busy_ = false;
    if (!cancelled_->load() && finished_)
        finished_(std::move(*job));
}

void TPicturePreparer::Abandon()
{
    if (cancelled_)
        cancelled_->store(true);
}
