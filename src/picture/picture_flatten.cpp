#include "picture/picture_flatten.h"

#include "picture/picture_cancel.h"
#include "picture/picture_canvas.h"

#include <QPainter>

#include <algorithm>
#include <cstring>

namespace {

constexpr int kBandRows = 64;

// Rows [y, y + rows) of `picture`, shared rather than copied.
QImage BandOf(const QImage& picture, int y, int rows)
{
    QImage band(picture.constScanLine(y), picture.width(), rows, picture.bytesPerLine(), picture.format());
    if (picture.format() <= QImage::Format_Indexed8 || picture.colorCount() > 0)
        band.setColorTable(picture.colorTable());
    return band;
}

// Rows [y, y + rows) of `image`, written in place.
QImage WritableBandOf(QImage& image, int y, int rows)
{
    return QImage(image.scanLine(y), image.width(), rows, image.bytesPerLine(), image.format());
}

// Fills an RGB888 picture band by band: `convert(source band, target band)`.
template <typename Convert>
QImage ConvertInBands(const QImage& picture, const std::atomic<bool>* cancelled, Convert convert)
{
    if (picture.isNull())
        return QImage();
    QImage out(picture.size(), QImage::Format_RGB888);
    if (out.isNull())
        return out;
    for (int y = 0; y < picture.height(); y += kBandRows) {
        if (ReadCancelled(cancelled))
            return QImage();
        const int rows = std::min(kBandRows, picture.height() - y);
        QImage target = WritableBandOf(out, y, rows);
        convert(BandOf(picture, y, rows), target);
    }
    return out;
}

void CopyRows(const QImage& rgb888, QImage& target)
{
    const std::size_t bytes = std::size_t(rgb888.width()) * 3;
    for (int y = 0; y < rgb888.height(); ++y)
        std::memcpy(target.scanLine(y), rgb888.constScanLine(y), bytes);
}

}  // namespace

QImage FlattenPicture(const QImage& picture, const QColor& color, const std::atomic<bool>* cancelled)
{
    if (!picture.hasAlphaChannel())
        return BitmapToRgb888(picture, cancelled);
    return ConvertInBands(picture, cancelled, [&](const QImage& band, QImage& target) {
        target.fill(color);
        QPainter painter(&target);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.drawImage(QPoint(0, 0), band);
    });
}

QImage BitmapToRgb888(const QImage& picture, const std::atomic<bool>* cancelled)
{
    if (picture.format() == QImage::Format_RGB888)
        return picture;
    return ConvertInBands(picture, cancelled, [](const QImage& band, QImage& target) { CopyRows(ToRgb888(band), target); });
}
