/*
 * Turns any QImage into the opaque RGB888 picture that later steps use, 64 rows at a time.
 * ConvertInBands views each source band in place and has a converter fill one reused RGB888 band.
 * It then copies that band's rows into a PictureRowSink, which shrinks to the target as rows
 * arrive. Pictures with alpha are painted over the background by FlattenBand; opaque ones are only
 * converted.
 */
#include "picture/picture_flatten.h"

#include "picture/picture_cancel.h"
#include "picture/picture_canvas.h"
#include "picture/picture_row_sink.h"

#include <QPainter>

#include <algorithm>
#include <cstring>

namespace imagesaver::picture {

namespace {

constexpr int kBandRows = 64;

// Rows [y, y + rows) of `picture`, shared rather than copied.
QImage BandOf(const QImage& picture, int y, int rows)
{
    QImage band(picture.constScanLine(y), picture.width(), rows, picture.bytesPerLine(), picture.format());
    // Formats up to Indexed8 store colour indices, so the shared band must carry the picture's
    // colour table to be read.
    if (picture.format() <= QImage::Format_Indexed8 || picture.colorCount() > 0)
        band.setColorTable(picture.colorTable());
    return band;
}

// Rows [y, y + rows) of `image`, written in place.
QImage WritableBandOf(QImage& image, int y, int rows)
{
    return QImage(image.scanLine(y), image.width(), rows, image.bytesPerLine(), image.format());
}

// Builds the RGB888 picture band by band: `convert(source band, RGB888
// band)`, each band then passed on row by row.
template <typename Convert>
QImage ConvertInBands(const QImage& picture, QSize target, const std::atomic<bool>* cancelled, Convert convert)
{
    if (picture.isNull())
        return QImage();
    PictureRowSink sink(picture.size(), target);
    // One buffer serves every band; a picture shorter than 64 rows gets a buffer of its own
    // height.
    QImage band(picture.width(), std::min(kBandRows, picture.height()), QImage::Format_RGB888);
    if (!sink.Ready() || band.isNull())
        return QImage();
    const std::size_t rowBytes = std::size_t(picture.width()) * 3;
    for (int y = 0; y < picture.height(); y += kBandRows) {
        // Checked once per band, so a cancelled read stops within 64 rows.
        if (ReadCancelled(cancelled))
            return QImage();
        const int rows = std::min(kBandRows, picture.height() - y);
        // The last band may be shorter, so only a view of its first rows is handed to the
        // converter.
        QImage converted = WritableBandOf(band, 0, rows);
        convert(BandOf(picture, y, rows), converted);
        for (int r = 0; r < rows; ++r) {
            std::memcpy(sink.NextRow(), converted.constScanLine(r), rowBytes);
            sink.Commit();
        }
    }
    return sink.Take();
}

void CopyRows(const QImage& rgb888, QImage& target)
{
    const std::size_t bytes = std::size_t(rgb888.width()) * 3;
    for (int y = 0; y < rgb888.height(); ++y)
        std::memcpy(target.scanLine(y), rgb888.constScanLine(y), bytes);
}

bool NeedsShrinking(const QImage& picture, QSize target)
{
    return !target.isEmpty() && target != picture.size();
}

}  // namespace

QImage FlattenPicture(const QImage& picture, const QColor& color, const std::atomic<bool>* cancelled, QSize target)
{
    // A picture without alpha skips painting, and its colour channels are taken as stored.
    if (!picture.hasAlphaChannel())
        return BitmapToRgb888(picture, cancelled, target);
    return ConvertInBands(picture, target, cancelled,
                          [&](const QImage& band, QImage& rgb) { FlattenBand(band, color, rgb); });
}

void FlattenBand(const QImage& band, const QColor& color, QImage& rgb)
{
    if (!band.hasAlphaChannel()) {
        CopyRows(ToRgb888(band), rgb);
        return;
    }
    // Filled first so that translucent pixels blend over the background through SourceOver.
    rgb.fill(color);
    QPainter painter(&rgb);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.drawImage(QPoint(0, 0), band);
}

QImage BitmapToRgb888(const QImage& picture, const std::atomic<bool>* cancelled, QSize target)
{
    // Already RGB888 at the wanted size: returned as it is, sharing its data.
    if (picture.format() == QImage::Format_RGB888 && !NeedsShrinking(picture, target))
        return picture;
    return ConvertInBands(picture, target, cancelled, [](const QImage& band, QImage& rgb) { CopyRows(ToRgb888(band), rgb); });
}

void FlattenRgbRow(uchar* rgb, const uchar* alpha, int alphaStep, int width, const QColor& color, bool premultiplied)
{
    const int background[3] = {color.red(), color.green(), color.blue()};
    for (int x = 0; x < width; ++x, rgb += 3, alpha += alphaStep) {
        const int a = *alpha;
        if (a == 255)
            continue;
        for (int c = 0; c < 3; ++c) {
            // e.g. straight alpha 128 and value 200 over a background of 0 gives (200*128 + 0 +
            // 127) / 255 = 100; premultiplied values already carry alpha, so they are only scaled
            // by 255.
            const int shown = premultiplied ? rgb[c] * 255 : rgb[c] * a;
            rgb[c] = uchar(std::min(255, (shown + background[c] * (255 - a) + 127) / 255));
        }
    }
}

}  // namespace imagesaver::picture
