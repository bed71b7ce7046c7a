/*
 * Reads and moves over a shared, read-only byte array, keeping only a position of its own into it.
 */
#include "music/memory_stream.h"

#include <algorithm>
#include <cstring>

namespace imagesaver::music {

std::int32_t TMemoryStream::Read(void* buffer, std::int32_t wanted)
{
    const std::int64_t left = bytes_->size() - position_;
    // The count is the smaller of wanted and what is left, never below zero: 10 wanted with 4 left
    // copies 4, and a negative wanted copies nothing and leaves the position as it is.
    const auto count = static_cast<std::int32_t>(std::clamp<std::int64_t>(std::min<std::int64_t>(wanted, left), 0, INT32_MAX));
    if (count > 0)
        std::memcpy(buffer, bytes_->constData() + position_, static_cast<std::size_t>(count));
    position_ += count;
    return count;
}

std::int32_t TMemoryStream::Seek(std::int64_t offset, std::int32_t whence)
{
    std::int64_t base = 0;
    if (whence == 1)
        base = position_;
    else if (whence == 2)
        base = bytes_->size();
    else if (whence != 0)
        return -1;
    const std::int64_t target = base + offset;
    if (target < 0 || target > bytes_->size())
        return -1;
    position_ = target;
    return static_cast<std::int32_t>(position_);
}

}  // namespace imagesaver::music
