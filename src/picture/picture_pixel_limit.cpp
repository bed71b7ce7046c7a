#include "picture/picture_pixel_limit.h"

namespace imagesaver::picture {

namespace {
constexpr const char* kPixelLimitReasonEnd = " exceed the limit";
}

std::optional<QString> PixelLimitFailure(qint64 width, qint64 height, qint64 limit)
{
    // Either side alone over the limit settles it (unless the other is zero),
    // which keeps the product below 2^63 whatever the header claimed.
    const bool within = width >= 0 && height >= 0 &&
                        (width == 0 || height == 0 ||
                         (width <= limit && height <= limit && width * height <= limit));
    if (within)
        return std::nullopt;
    return QStringLiteral("%1 x %2 pixels%3").arg(width).arg(height).arg(QLatin1String(kPixelLimitReasonEnd));
}

}  // namespace imagesaver::picture
