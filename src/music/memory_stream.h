#pragma once
// A music file read whole beforehand, played from memory: the MPEG player's
// stream events read, seek and measure it here, so that playing a track
// never touches the folder it came from (a share may stop answering).
#include <QByteArray>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>

namespace imagesaver::music {

class TMemoryStream {
public:
    explicit TMemoryStream(std::shared_ptr<const QByteArray> bytes) : bytes_(std::move(bytes)) {}

    // Copies up to `wanted` bytes from the position on; 0 at the end.
    std::int32_t Read(void* buffer, std::int32_t wanted);
    // Moves as lseek does (whence 0 from the start, 1 from here, 2 from the
    // end); the new position, or -1 (position unchanged) outside the bytes.
    std::int32_t Seek(std::int64_t offset, std::int32_t whence);
    std::int32_t Size() const { return static_cast<std::int32_t>(bytes_->size()); }

private:
    std::shared_ptr<const QByteArray> bytes_;
    std::int64_t position_ = 0;
};

// The largest file read into memory before it plays: an hour of MP3 at
// 128 kbit/s, or 27 minutes at 320. The show holds it for the whole track,
// so a long mix (a larger file) is opened by its name instead, as before,
// rather than costing the show hundreds of megabytes.
inline constexpr std::int64_t kMaxTrackBytesInMemory = 64LL * 1024 * 1024;

// A larger track on a share is read into memory all the same, since opening
// it by its name would make the main thread wait for the share: up to 512
// MiB (47 minutes of CD sound as WAV, about two hours as FLAC), and no more
// than a quarter of the memory the kernel says is available, so that the
// pictures and the rest of the desktop keep theirs; never less than what
// any track may take. A track on a share above that is left out.
inline constexpr std::int64_t kMaxShareTrackBytesInMemory = 512LL * 1024 * 1024;
inline std::int64_t ShareTrackByteLimit(std::optional<std::int64_t> availableMemory)
{
    const std::int64_t limit =
        availableMemory ? std::min(kMaxShareTrackBytesInMemory, *availableMemory / 4) : kMaxShareTrackBytesInMemory;
    return std::max(limit, kMaxTrackBytesInMemory);
}

}  // namespace imagesaver::music
