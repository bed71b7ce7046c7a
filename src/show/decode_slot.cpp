#include "show/decode_slot.h"

#include <algorithm>

namespace imagesaver::show {

TDecodeSlot::THold::~THold()
{
    if (slot_)
        slot_->Release();
}

TDecodeSlot::THold& TDecodeSlot::THold::operator=(THold&& other) noexcept
{
    if (this != &other) {
        if (slot_)
            slot_->Release();
        slot_ = other.slot_;
        other.slot_ = nullptr;
    }
    return *this;
}

TDecodeSlot::THold TDecodeSlot::Take(std::chrono::milliseconds patience, const std::atomic<bool>* cancelled)
{
    // A cancelled preparation is told in short slices: it has no waker.
    constexpr std::chrono::milliseconds kSlice{20};
    const auto deadline = std::chrono::steady_clock::now() + patience;
    std::unique_lock<std::mutex> lock(mutex_);
    while (taken_) {
        if (cancelled && cancelled->load())
            return THold();
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return THold();
        freed_.wait_until(lock, std::min(deadline, now + kSlice));
    }
    taken_ = true;
    return THold(this);
}

std::shared_ptr<const TDecodeSlot::THold> TDecodeSlot::TakeShared(const std::shared_ptr<TDecodeSlot>& slot,
                                                                  std::chrono::milliseconds patience,
                                                                  const std::atomic<bool>* cancelled)
{
    THold hold = slot->Take(patience, cancelled);
    if (!hold.Held())
        return nullptr;
    // The last holder may be a decode left running past the show's end: it
    // keeps the slot alive until it frees it.
    return std::shared_ptr<const THold>(new THold(std::move(hold)), [slot](const THold* turn) { delete turn; });
}

void TDecodeSlot::Release()
{
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        taken_ = false;
    }
    freed_.notify_one();
}

}  // namespace imagesaver::show
