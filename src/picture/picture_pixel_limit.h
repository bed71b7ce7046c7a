#pragma once
#include <QSize>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace imagesaver::picture {

// The largest picture the show decodes whole, in pixels (100 megapixels).
// Every reader checks a file's claimed size against it before it allocates
// pixel memory, so a file claiming enormous dimensions fails at once instead
// of exhausting memory.
constexpr qint64 kPicturePixelLimit = 100'000'000;

// The largest picture read in pieces that are each within
// kPicturePixelLimit and shrunk to the fitted size as they come (a HEIF grid
// decoded one row of tiles at a time, a JPEG decoded at a reduced DCT scale
// row by row): twice the 200 megapixels of the
// largest phone sensors. Its memory is that of one row of tiles and the
// fitted picture, whatever the picture's own size; the limit only bounds the
// time a decode takes.
constexpr qint64 kTiledPicturePixelLimit = 400'000'000;

// The longest side of any picture the show reads: 65535, the most a JPEG or
// a HEIF grid can state in its 16-bit fields.
constexpr int kPictureSideLimit = 65535;

// The reason a reader refuses a picture of `width` x `height` pixels before it
// allocates pixel memory: more pixels than kPicturePixelLimit, or a negative
// side (a damaged header). Nothing when the picture may be read. A side of
// zero passes: whether an empty picture is an error is the reader's to say.
std::optional<QString> PixelLimitFailure(qint64 width, qint64 height, qint64 limit = kPicturePixelLimit);


inline std::optional<QString> PixelLimitFailure(QSize size, qint64 limit = kPicturePixelLimit)
{
    return PixelLimitFailure(size.width(), size.height(), limit);
}

}  // namespace imagesaver::picture
