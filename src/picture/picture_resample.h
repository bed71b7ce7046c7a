#pragma once
#include <QImage>
#include <QSize>
#include <atomic>
#include <vector>

namespace imagesaver::picture {

// Shrinks a 24-bit picture by area averaging: every output pixel is the mean
// of the source area it covers, partly covered source pixels counting by
// their share. Source rows are pushed one at a time, top to bottom, so a
// decoder can shrink while it decodes and never hold the full-size picture.
// Both output sides must be at most the source's (and at least 1).
class AreaShrinker {
public:
    AreaShrinker(QSize source, QSize target);
    // The output; complete after the last source row was pushed. Null when
    // it could not be allocated.
    QImage& Result() { return target_; }
    // `rgb` holds one source row of RGB888 pixels.
    void PushRow(const uchar* rgb);

private:
    struct Tap {
        int index;
        int weight;  // 1/4096ths of the output pixel
    };
    static std::vector<std::vector<Tap>> Taps(int source, int target);
    template <int taps>
    void ShrinkRow(const uchar* rgb);

    QSize source_;
    QImage target_;
    // The source columns feeding each output column, columnTaps_ of them per
    // column (padded with weight 0), laid out flat so the row loop runs
    // without a list per pixel: byte offsets into the source row and weights.
    int columnTaps_ = 0;
    std::vector<unsigned> columnOffsets_;
    std::vector<unsigned> columnWeights_;
    std::vector<std::vector<Tap>> rows_;     // output rows each source row feeds
    std::vector<int> lastSourceRow_;         // per output row
    std::vector<unsigned> horizontal_;       // one shrunk source row, 8.8 fixed point
    std::vector<unsigned> accumulator_[2];   // output rows in progress
    int row_ = 0;
};

// The whole picture shrunk by area averaging (RGB888 in and out); a null
// image when out of memory or once `cancelled` is set.
QImage ShrinkPicture(const QImage& rgb888, QSize target, const std::atomic<bool>* cancelled = nullptr);

}  // namespace imagesaver::picture
