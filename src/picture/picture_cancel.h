#pragma once
#include <atomic>

namespace imagesaver::picture {

// A picture read can be stopped from another thread through a flag the
// caller owns; the readers look at it between rows, passes and bands.
inline bool ReadCancelled(const std::atomic<bool>* cancelled)
{
    return cancelled && cancelled->load(std::memory_order_relaxed);
}

// The reason a stopped read reports.
inline constexpr const char* kReadCancelledReason = "cancelled";

}  // namespace imagesaver::picture
