/*
 * Receives a decoder's rows top to bottom and either writes them straight into a full-size RGB888
 * QImage or hands them to an AreaShrinker that builds the smaller result. Rows come either whole,
 * through NextRow then Commit, or in bands, through BeginBand, PutPiece and EndBand; committed_
 * counts decoded rows either way. When a colour converter is set, every call that finishes rows
 * converts the result's rows that are done but not yet converted, which converted_ tracks.
 */
#include "picture/picture_row_sink.h"

#include "picture/picture_colour.h"
#include "picture/picture_fitting.h"

#include <cstring>

namespace imagesaver::picture {

PictureRowSink::PictureRowSink(QSize decoded, QSize target) : decodedWidth_(decoded.width())
{
    // Shrinks only when the target is non-empty, differs from the decoded size and is no larger in
    // either direction: 4000 x 3000 into 800 x 600 shrinks, while a target of 800 x 4000 is read
    // at full size.
    const bool shrink = !target.isEmpty() && target != decoded && target.width() <= decoded.width() &&
                        target.height() <= decoded.height();
    if (shrink) {
        shrinker_ = std::make_unique<AreaShrinker>(decoded, target);
        // row_ is the single staging row the shrinker is fed from; it stays empty when the
        // shrinker's result could not be allocated, and Ready then reports false.
        if (!shrinker_->Result().isNull())
            row_.resize(std::size_t(decoded.width()) * 3);
    } else {
        image_ = QImage(decoded, QImage::Format_RGB888);
    }
}

bool PictureRowSink::Ready() const
{
    return shrinker_ ? !shrinker_->Result().isNull() : !image_.isNull();
}

void PictureRowSink::ConvertRowsWith(const PictureColourConverter& colour)
{
    // A null colour_ skips per-row conversion altogether when it would change nothing.
    colour_ = colour.IsIdentityFor8Bit() ? nullptr : &colour;
}

bool PictureRowSink::BeginBand(int rows)
{
    bandRows_ = rows;
    // Without a shrinker the band is written in place, so it only has to fit below the rows
    // already committed.
    if (!shrinker_)
        return committed_ + rows <= image_.height();
    return shrinker_->BeginBand(rows);
}

void PictureRowSink::PutPiece(int row, int x, int count, const uchar* rgb)
{
    if (shrinker_) {
        shrinker_->PutPiece(row, x, count, rgb);
        return;
    }
    // Pieces outside the band or past the decoded width are dropped.
    if (row < 0 || row >= bandRows_ || x < 0 || count <= 0 || x + count > decodedWidth_)
        return;
    std::memcpy(image_.scanLine(committed_ + row) + std::size_t(x) * 3, rgb, std::size_t(count) * 3);
}

void PictureRowSink::EndBand()
{
    if (shrinker_)
        shrinker_->EndBand();
    // Band rows count as committed only here, which is why PutPiece addresses them relative to
    // committed_.
    committed_ += bandRows_;
    bandRows_ = 0;
    if (colour_)
        ConvertFinishedRows();
}

uchar* PictureRowSink::NextRow()
{
    return shrinker_ ? row_.data() : image_.scanLine(committed_);
}

void PictureRowSink::Commit()
{
    if (shrinker_)
        shrinker_->PushRow(row_.data());
    ++committed_;
    if (colour_)
        ConvertFinishedRows();
}

void PictureRowSink::ConvertFinishedRows()
{
    QImage& result = shrinker_ ? shrinker_->Result() : image_;
    // With a shrinker, committed rows do not map one to one onto output rows, so the shrinker's
    // own count decides; the height bound keeps conversion inside the result.
    const int finished = shrinker_ ? shrinker_->RowsFinished() : committed_;
    for (; converted_ < finished && converted_ < result.height(); ++converted_)
        colour_->Convert8BitRow(result.scanLine(converted_), result.width());
}

QImage PictureRowSink::Take()
{
    if (shrinker_) {
        QImage result = shrinker_->Result();
        shrinker_.reset();
        return result;
    }
    return std::move(image_);
}

std::optional<QSize> ReducedReadSize(QSize full, QSize fitWithin)
{
    if (fitWithin.isEmpty())
        return std::nullopt;
    return FittedPictureSize(full, fitWithin, false);
}

}  // namespace imagesaver::picture
