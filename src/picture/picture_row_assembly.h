#pragma once
#include <QSize>

#include <memory>
#include <mutex>
#include <vector>

namespace imagesaver::picture {

class PictureRowSink;

// Rows of RGB888 pixels that a decoder delivers in pieces, in any order and
// from several threads at once (JPEG XL renders 256 x 256 groups in
// parallel), passed on to a PictureRowSink top to bottom as each row is
// complete. Only the rows begun and not yet complete are held, so a picture
// shrunk on the way never exists at full size.
class PictureRowAssembly {
public:
    // `sink` takes rows of `size`.
    PictureRowAssembly(QSize size, PictureRowSink& sink);
    ~PictureRowAssembly();

    // `count` pixels of row `y` from column `x` on. Safe from any thread.
    void Put(int x, int y, int count, const unsigned char* rgb);
    // Passes on every row not yet passed on, complete or not (a decoder that
    // delivered less than it should leaves those pixels black).
    void Finish();
    // The most rows held at once so far.
    int PeakRowsHeld() const;

private:
    void PassOnCompleteRows();

    QSize size_;
    PictureRowSink& sink_;
    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<unsigned char[]>> rows_;  // per row while begun
    std::vector<int> filled_;                             // pixels delivered per row
    std::vector<std::unique_ptr<unsigned char[]>> spare_; // rows passed on, for reuse
    int next_ = 0;                                        // the next row to pass on
    int held_ = 0;
    int peakHeld_ = 0;
};

}  // namespace imagesaver::picture
