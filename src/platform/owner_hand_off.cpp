#include "platform/owner_hand_off.h"

#include <QMetaObject>
#include <QObject>

#include <mutex>

namespace imagesaver::platform {

struct TOwnerHandOff::TState {
    std::mutex Mutex;
    QObject* Owner = nullptr;  // under Mutex; null once closed
};

TOwnerHandOff::TOwnerHandOff(QObject* owner) : state_(std::make_shared<TState>())
{
    state_->Owner = owner;
}

bool TOwnerHandOff::Post(std::function<void()> call) const
{
    const std::lock_guard lock(state_->Mutex);
    if (!state_->Owner)
        return false;
    // The closed flag is looked at again on the owner's thread, where Close
    // runs too, so a call that is due cannot be closed under it.
    QMetaObject::invokeMethod(
        state_->Owner,
        [state = state_, call = std::move(call)] {
            {
                const std::lock_guard lock(state->Mutex);
                if (!state->Owner)
                    return;
            }
            call();
        },
        Qt::QueuedConnection);
    return true;
}

void TOwnerHandOff::Close() const
{
    const std::lock_guard lock(state_->Mutex);
    state_->Owner = nullptr;
}

bool TOwnerHandOff::IsOpen() const
{
    const std::lock_guard lock(state_->Mutex);
    return state_->Owner != nullptr;
}

}  // namespace imagesaver::platform
