#pragma once
#include <atomic>
#include <memory>

namespace imagesaver::picture {

// A picture read can be stopped from another thread through a flag the
// caller owns; the readers look at it between rows, passes and bands.
inline bool ReadCancelled(const std::atomic<bool>* cancelled)
{
    return cancelled && cancelled->load(std::memory_order_relaxed);
}

// What a read's caller lends to the work the read does: every thread of that
// work holds it until its part has ended, a decode the read leaves to finish
// alone in a library call too (AbandonableJob). The show's turn to decode is
// one, so the next decode waits for a decode left behind as for one under
// way. Empty: nothing is held.
using TReadHold = std::shared_ptr<const void>;

// The reason a stopped read reports.
inline constexpr const char* kReadCancelledReason = "cancelled";

}  // namespace imagesaver::picture
