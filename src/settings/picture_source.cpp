#include "settings/picture_source.h"

#include <QMetaObject>

#include "platform/owned_worker.h"

namespace imagesaver::settings {

TPictureSource::TPictureSource(std::shared_ptr<TPictureList> list, std::function<void()> walk, QObject* parent)
    : QObject(parent), list_(std::move(list))
{
    // Notifications from the walk's thread are posted to this object, one at
    // a time: a burst of folders becomes one signal.
    list_->SetListener([this] { PostDelivery(); });
    // What the list held before the listener was set is delivered too.
    PostDelivery();
    walker_ = std::make_unique<platform::TOwnedWorker>(QStringLiteral("picture walk"), std::move(walk));
}

TPictureSource::TPictureSource(const QStringList& pictures, QObject* parent)
    : QObject(parent), list_(std::make_shared<TPictureList>())
{
    for (const QString& picture : pictures)
        list_->Add(picture);
    list_->Finish();
    reported_ = list_->Count();
    completed_ = true;
}

TPictureSource::~TPictureSource()
{
    list_->SetListener({});
    list_->Abandon();
    if (walker_)
        walker_->Finish(std::chrono::steady_clock::now() + platform::TOwnedWorker::kGraceAtEnd);
}

void TPictureSource::PostDelivery()
{
    if (!deliveryPending_.exchange(true, std::memory_order_acq_rel))
        // By name: the posted call then holds no functor object that this
        // thread would release while the main thread runs it.
        QMetaObject::invokeMethod(this, "Deliver", Qt::QueuedConnection);
}

void TPictureSource::Deliver()
{
    deliveryPending_.store(false, std::memory_order_release);
    // Finished is read before the count, so a count read after it is final.
    const bool finished = list_->IsFinished();
    const qsizetype count = list_->Count();
    if (count != reported_) {
        reported_ = count;
        emit Grown(count);
    }
    if (finished && !completed_) {
        completed_ = true;
        emit Completed(count);
    }
}

}  // namespace imagesaver::settings
