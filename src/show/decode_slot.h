#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace imagesaver::show {

// The one place where a show's pictures are decoded, shared by the
// preparers of every monitor. A large photo takes tens of megabytes while it
// is decoded and composed; monitors preparing their next pictures at the
// same moment would add those up, so they take turns. A turn is short next
// to the pause between pictures, so taking turns makes no monitor late. A
// preparation stuck in a read of a stalled disk keeps its turn for as long
// as the kernel keeps it there, so nobody waits for a turn without bound:
// after `patience` a preparation goes ahead beside it. A decode that its
// preparation left to finish alone (a picture set aside inside a library
// call that cannot stop) keeps the turn until it ends (TakeShared), so the
// next one waits for it as for any other, and no two large decodes add up.
class TDecodeSlot {
public:
    // Holding the slot; frees it when destroyed. Empty when the wait for it
    // gave up.
    class THold {
    public:
        THold() = default;
        THold(THold&& other) noexcept : slot_(other.slot_) { other.slot_ = nullptr; }
        THold& operator=(THold&& other) noexcept;
        THold(const THold&) = delete;
        ~THold();
        bool Held() const { return slot_ != nullptr; }

    private:
        friend class TDecodeSlot;
        explicit THold(TDecodeSlot* slot) : slot_(slot) {}
        TDecodeSlot* slot_ = nullptr;
    };

    // Waits until the slot is free and takes it; gives up (an empty hold)
    // once `patience` has passed or `cancelled` is set.
    THold Take(std::chrono::milliseconds patience, const std::atomic<bool>* cancelled = nullptr);

    // Take, as a turn that everything decoding in it shares (the read's
    // picture::TReadHold): the slot is free again when the last holder lets
    // it go, and is kept alive until then. Empty when the wait gave up.
    static std::shared_ptr<const THold> TakeShared(const std::shared_ptr<TDecodeSlot>& slot,
                                                   std::chrono::milliseconds patience,
                                                   const std::atomic<bool>* cancelled = nullptr);

private:
    void Release();

    std::mutex mutex_;
    std::condition_variable freed_;
    bool taken_ = false;
};

}  // namespace imagesaver::show
