#pragma once
#include <QImage>
#include <QSize>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "picture/picture_resample.h"

namespace imagesaver::picture {

class PictureColourConverter;

// Where a decoder's RGB888 rows go, top to bottom: straight into the picture,
// or, when the picture is to come out smaller, through an AreaShrinker, so
// the full-size picture is never held.
class PictureRowSink {
public:
    // Rows arrive at `decoded`; the picture comes out at `target` when that
    // is smaller in both directions, else at `decoded`.
    PictureRowSink(QSize decoded, QSize target);
    // False when the picture could not be allocated.
    bool Ready() const;
    // Each row of the picture that comes out is converted by `colour` (8-bit
    // samples to sRGB) as soon as it is complete, while it is still in the
    // processor's cache, rather than in a second pass over the whole picture.
    // Set before the first Commit; `colour` outlives the sink.
    void ConvertRowsWith(const PictureColourConverter& colour);
    // The buffer the next row is written into (width x 3 bytes), then Commit.
    uchar* NextRow();
    void Commit();
    // Rows that arrive in pieces (the tiles of a tiled picture): BeginBand
    // for the next `rows` rows, then their pieces by PutPiece, each row's
    // from left to right and each piece's rows top to bottom, then EndBand,
    // which commits them. When shrinking, each piece goes straight into the
    // fitted picture (see AreaShrinker::BeginBand): the band is never held.
    // BeginBand is false when out of memory.
    bool BeginBand(int rows);
    // `count` pixels at `x` of the band's row `row`.
    void PutPiece(int row, int x, int count, const uchar* rgb);
    void EndBand();
    int RowsCommitted() const { return committed_; }
    // The picture; complete once every row was committed.
    QImage Take();

private:
    void ConvertFinishedRows();

    std::unique_ptr<AreaShrinker> shrinker_;
    const PictureColourConverter* colour_ = nullptr;
    int converted_ = 0;  // rows of the result converted so far
    std::vector<uchar> row_;
    int decodedWidth_ = 0;
    int bandRows_ = 0;
    QImage image_;
    int committed_ = 0;
};

// The size a picture of `full` is read at when it is to fit within
// `fitWithin`; nothing when `fitWithin` is empty or the picture fits already.
std::optional<QSize> ReducedReadSize(QSize full, QSize fitWithin);

}  // namespace imagesaver::picture
