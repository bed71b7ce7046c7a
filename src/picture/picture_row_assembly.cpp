/*
 * Collects pieces of RGB888 rows that arrive in any order, possibly from several threads, and
 * hands each row to the sink in order from the top once all its pixels are in. Put copies a piece
 * into a per-row buffer under the mutex, then passes on every complete row from next_ downward.
 * Finish passes on whatever remains, black where nothing arrived. Buffers of rows already passed
 * on go to a spare list for reuse, which is trimmed to the rows still held plus sixteen.
 */
#include "picture/picture_row_assembly.h"

#include "picture/picture_row_sink.h"

#include <algorithm>
#include <cstring>

namespace imagesaver::picture {

// Both per-row vectors get one entry per row; a negative height is clamped to zero rows, so Put
// then rejects every y.
PictureRowAssembly::PictureRowAssembly(QSize size, PictureRowSink& sink)
    : size_(size), sink_(sink), rows_(std::size_t(std::max(0, size.height()))),
      filled_(std::size_t(std::max(0, size.height())), 0)
{
}

PictureRowAssembly::~PictureRowAssembly() = default;

void PictureRowAssembly::Put(int x, int y, int count, const unsigned char* rgb)
{
    // These checks need no lock because size_ never changes; a piece that would run past the right
    // edge is dropped whole rather than clipped.
    if (y < 0 || y >= size_.height() || x < 0 || count <= 0 || x + count > size_.width())
        return;
    const std::size_t rowBytes = std::size_t(size_.width()) * 3;
    std::lock_guard<std::mutex> lock(mutex_);
    // A late piece of a row already sent has nowhere to go, since that row's buffer now sits in
    // spare_.
    if (y < next_)
        return;  // passed on already
    std::unique_ptr<unsigned char[]>& row = rows_[std::size_t(y)];
    if (!row) {
        if (!spare_.empty()) {
            row = std::move(spare_.back());
            spare_.pop_back();
        } else {
            row = std::make_unique<unsigned char[]>(rowBytes);
        }
        // Zeroed because a reused spare still holds an earlier row's pixels, and Finish may pass
        // on a row that is not full.
        std::memset(row.get(), 0, rowBytes);
        peakHeld_ = std::max(peakHeld_, ++held_);
    }
    std::memcpy(row.get() + std::size_t(x) * 3, rgb, std::size_t(count) * 3);
    // A row counts as complete once the pixels delivered to it reach the width; the count adds up
    // piece sizes and does not track which columns they covered.
    filled_[std::size_t(y)] += count;
    // Runs with the lock still held, so rows reach the sink one at a time and in order.
    PassOnCompleteRows();
}

void PictureRowAssembly::PassOnCompleteRows()
{
    const std::size_t rowBytes = std::size_t(size_.width()) * 3;
    while (next_ < size_.height() && filled_[std::size_t(next_)] >= size_.width()) {
        std::unique_ptr<unsigned char[]>& row = rows_[std::size_t(next_)];
        std::memcpy(sink_.NextRow(), row.get(), rowBytes);
        sink_.Commit();
        spare_.push_back(std::move(row));
        --held_;
        ++next_;
    }
    // Spare rows beyond what is in flight are memory for nothing.
    if (spare_.size() > std::size_t(held_) + 16)
        spare_.resize(std::size_t(held_) + 16);
}

// A row never begun goes out black, and a begun row goes out with its unwritten pixels zero.
// Afterwards next_ equals the height, so any later Put returns early.
void PictureRowAssembly::Finish()
{
    std::lock_guard<std::mutex> lock(mutex_);
    const std::size_t rowBytes = std::size_t(size_.width()) * 3;
    for (; next_ < size_.height(); ++next_) {
        unsigned char* out = sink_.NextRow();
        if (const auto& row = rows_[std::size_t(next_)])
            std::memcpy(out, row.get(), rowBytes);
        else
            std::memset(out, 0, rowBytes);
        sink_.Commit();
    }
    rows_.clear();
    spare_.clear();
    held_ = 0;
}

int PictureRowAssembly::PeakRowsHeld() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return peakHeld_;
}

}  // namespace imagesaver::picture
