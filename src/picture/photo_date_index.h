#pragma once
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "picture/date_index_file.h"

namespace imagesaver::platform {
class TOwnedWorker;
}

namespace imagesaver::picture {

// The capture dates (and positions) of a show's pictures, found beside the
// show: a worker thread of the lowest priority goes through the picture
// list as the folder walk fills it, takes each photo's date from the index
// file of the library when the file is unchanged since (same size and
// modification time), else reads the photo's metadata, and keeps the index
// file up to date for the next start (every minute while it builds, and
// when it ends). The show never waits for it: what it does not know yet
// reads as unknown.
class TPhotoDateIndex {
public:
    // The show's picture list as the worker reads it: every function is
    // called on the worker thread and must be safe there. Count only grows.
    struct TSource {
        std::function<qsizetype()> Count;
        std::function<QString(qsizetype)> At;
        std::function<bool()> Complete;
    };
    // What a photo says of itself, for the index (Size and ModifiedNs are
    // filled in by the index). Replaceable for tests; by default the photo's
    // metadata (picture/photo_metadata.h).
    using TReader = std::function<TIndexedPhoto(const QString& path)>;
    static TIndexedPhoto ReadPhoto(const QString& path);

    // Starts the worker. `indexFile` empty: nothing is read or written.
    // `background` false keeps the worker's priority (for measuring its work).
    TPhotoDateIndex(TSource source, QString indexFile, TReader reader = ReadPhoto, bool background = true);
    // Stops the worker: it ends at its next photo and writes what it found.
    // One stuck in a read (a network folder that stopped answering) is
    // waited for a moment, then left to end on its own; it owns everything
    // it still touches.
    ~TPhotoDateIndex();
    TPhotoDateIndex(const TPhotoDateIndex&) = delete;
    TPhotoDateIndex& operator=(const TPhotoDateIndex&) = delete;

    // The days taken (Julian day numbers, 0 unknown) of the list's pictures
    // by list position, as far as indexed; a list of its own the worker never
    // changes, replaced as it goes on. Any thread.
    std::shared_ptr<const std::vector<std::int32_t>> Days() const;
    // Whether every picture of the finished list has been looked at.
    bool IsComplete() const;

    // Waits (for tests and the benchmark) until the index is complete or
    // `milliseconds` have passed; true when complete.
    bool WaitUntilComplete(int milliseconds) const;

private:
    struct TState;
    std::shared_ptr<TState> state_;
    std::unique_ptr<platform::TOwnedWorker> worker_;
};

}  // namespace imagesaver::picture
