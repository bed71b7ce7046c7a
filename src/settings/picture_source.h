#pragma once
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

#include "settings/picture_list.h"

namespace imagesaver::platform {
class TOwnedWorker;
}

namespace imagesaver::settings {

// The pictures a show takes, as the show's (main) thread sees them while the
// folder walk still fills them on its worker: how many are known so far, the
// one at an index (list order: entries never move once added), whether the
// walk has finished, and signals on this object's thread when more arrive or
// the walk finishes. Destroying the source abandons the walk that fills it
// (the walk owns the list it fills and drops it when it stops).
class TPictureSource : public QObject {
    Q_OBJECT
public:
    // A source filled by `walk` writing into `list` (see settings/picture_walk.h),
    // which the source starts on a worker of its own once it listens.
    TPictureSource(std::shared_ptr<TPictureList> list, std::function<void()> walk, QObject* parent = nullptr);
    // A source complete from the start with `pictures` (each path once).
    explicit TPictureSource(const QStringList& pictures, QObject* parent = nullptr);
    ~TPictureSource() override;

    qsizetype Count() const { return list_->Count(); }
    // The picture at `index` (from 0); empty when out of range.
    QString At(qsizetype index) const { return list_->At(index); }
    // True once the walk has added every picture it will add: Count() is final.
    bool IsComplete() const { return list_->IsFinished(); }
    // Why files of the listed folders were left out (so far).
    TSkippedFiles Skipped() const { return list_->Skipped(); }
    const std::shared_ptr<TPictureList>& List() const { return list_; }

signals:
    // More pictures are known: `count` is the new Count(). Several additions
    // are delivered as one signal.
    void Grown(qsizetype count);
    // The walk has finished with `count` pictures; emitted once, after the
    // last Grown. A source complete from the start never emits it.
    void Completed(qsizetype count);

private:
    // Any thread: has Deliver run on this object's thread, unless it is due already.
    void PostDelivery();
    Q_INVOKABLE void Deliver();

    std::shared_ptr<TPictureList> list_;
    std::unique_ptr<platform::TOwnedWorker> walker_;
    std::atomic<bool> deliveryPending_{false};
    qsizetype reported_ = 0;
    bool completed_ = false;
};

}  // namespace imagesaver::settings
