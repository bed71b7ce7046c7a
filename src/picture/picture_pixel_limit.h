#pragma once
#include <QSize>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace imagesaver::picture {

// The largest picture the show reads, in pixels (100 megapixels, more than
// any camera of today). Every reader checks a file's claimed size against it
// before it allocates pixel memory, so a file claiming enormous dimensions
// fails at once instead of exhausting memory.
constexpr qint64 kPicturePixelLimit = 100'000'000;

// The reason a reader refuses a picture of `width` x `height` pixels before it
// allocates pixel memory: more pixels than kPicturePixelLimit, or a negative
// side (a damaged header). Nothing when the picture may be read. A side of
// zero passes: whether an empty picture is an error is the reader's to say.
std::optional<QString> PixelLimitFailure(qint64 width, qint64 height);

inline std::optional<QString> PixelLimitFailure(QSize size)
{
    return PixelLimitFailure(size.width(), size.height());
}

}  // namespace imagesaver::picture
