#pragma once
#include <QImage>
#include <QSize>
#include <atomic>
#include <cstdint>
#include <span>
#include <vector>

namespace imagesaver::picture {

// Shrinks a 24-bit picture by area averaging: every output pixel is the mean
// of the source area it covers, partly covered source pixels counting by
// their share. Source rows are pushed one at a time, top to bottom, so a
// decoder can shrink while it decodes and never hold the full-size picture.
// Both output sides must be at most the source's (and at least 1).
class AreaShrinker {
public:
    // How a row is shrunk: with the processor's widest vector instructions
    // (AVX2, else SSE4.1) where it has them, with SSE4.1 at most, or in plain
    // C++ alone. All give the same bytes.
    enum class Kernel { Fastest, Sse41, Portable };

    AreaShrinker(QSize source, QSize target, Kernel kernel = Kernel::Fastest);
    // The output; complete after the last source row was pushed. Null when
    // it could not be allocated.
    QImage& Result() { return target_; }
    // `rgb` holds one source row of RGB888 pixels.
    void PushRow(const uchar* rgb);
    // Source rows that arrive in pieces (the tiles of a tiled picture), a
    // band of `rows` rows at a time: BeginBand, then PutPiece for pixels
    // [x, x + count) of the band's row `row`, each row's pieces from left
    // to right and each piece's rows top to bottom (as tiles come), then
    // EndBand. Every piece goes straight into the output, across and down,
    // so only the sums of the output pixels it leaves open are held (a few
    // values per band row and two output rows), never the band; the output
    // holds the same bytes as PushRow gives. BeginBand is false when out of
    // memory.
    bool BeginBand(int rows);
    void PutPiece(int row, int x, int count, const uchar* rgb);
    void EndBand();
    // Output rows complete so far: they are finished top to bottom.
    int RowsFinished() const { return finished_; }

private:
    struct Tap {
        int index;
        int weight;  // 1/4096ths of the output pixel
    };
    static std::vector<std::vector<Tap>> Taps(int source, int target);
    // Output columns from `from` on.
    template <int taps>
    void ShrinkRow(const uchar* rgb, int from);
    // The first vectorColumns_ output columns, each from its four source
    // pixels at once; the AVX2 rows take two columns at a time and leave
    // the rest from the returned column on to the SSE4.1 ones.
    void ShrinkRowVector(const uchar* rgb, int from);
    int ShrinkRowAvx2(const uchar* rgb);
    // acc += horizontal_ * weight; AccumulateVector needs vectorAccumulate_.
    void Accumulate(unsigned* acc, unsigned weight) const;
    void AccumulateVector(unsigned* acc, unsigned weight) const;
    void AccumulateAvx2(unsigned* acc, unsigned weight) const;
    // An output row's sums rounded into its bytes, and cleared.
    void FinishRow(unsigned* acc, uchar* out) const;
    void FinishRowAvx2(unsigned* acc, uchar* out) const;
    // horizontal_ added to the output rows it feeds.
    void AccumulateRow();
    // One output column's shrunk value of source row `row` (8.8 fixed
    // point, R G B) added to the output rows that row feeds, each finished
    // when this was its last source row.
    void AccumulateColumn(int row, int column, const unsigned* shrunk);

    QSize source_;
    QImage target_;
    // The source columns feeding each output column, columnTaps_ of them per
    // column (padded with weight 0), laid out flat so the row loop runs
    // without a list per pixel: byte offsets into the source row and weights.
    int columnTaps_ = 0;
    std::vector<unsigned> columnOffsets_;
    std::vector<unsigned> columnWeights_;
    std::vector<int> columnFirst_, columnLast_;  // the source columns each output column reaches
    // For the vector rows, when every column's taps are at most four source
    // pixels side by side: where each column's first pixel starts in the
    // row, and its four weights twice over as 16-bit lanes (0 past its
    // taps). Empty otherwise.
    std::vector<unsigned> vectorOffsets_;
    std::vector<short> vectorWeights_;
    int vectorColumns_ = 0;  // the columns whose 16-byte read stays in the row
    bool vectorAccumulate_ = false;
    bool avx2_ = false;
    // The output rows each source row feeds (at most two), row after row,
    // and where each source row's begin: one list for the whole picture,
    // as a photo of 12,000 rows would otherwise hold 12,000 small ones.
    std::vector<Tap> rowTaps_;
    std::vector<unsigned> rowTapsStart_;
    std::span<const Tap> RowTaps(int row) const
    {
        return {rowTaps_.data() + rowTapsStart_[std::size_t(row)], rowTaps_.data() + rowTapsStart_[std::size_t(row) + 1]};
    }
    std::vector<int> lastSourceRow_;         // per output row
    std::vector<unsigned> horizontal_;       // one shrunk source row, 8.8 fixed point
    std::vector<unsigned> accumulator_[2];   // output rows in progress
    int row_ = 0;
    int finished_ = 0;
    int bandRows_ = 0;
    // Per band row: the sums of the output column its last piece left open.
    std::vector<std::uint32_t> carry_;
};

// The whole picture shrunk by area averaging (RGB888 in and out); a null
// image when out of memory or once `cancelled` is set.
QImage ShrinkPicture(const QImage& rgb888, QSize target, const std::atomic<bool>* cancelled = nullptr);

}  // namespace imagesaver::picture
