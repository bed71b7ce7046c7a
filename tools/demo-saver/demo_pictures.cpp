/*
 * Draws labelled test pictures of any size for the demo saver and saves a picture as a GIF through
 * giflib. Each drawing starts from the same black 32-bit canvas, paints its pattern and finishes
 * by writing its format name and size along the bottom, so the label lies over everything else.
 * The mosaic and the night sky draw from generators with a fixed seed, so the same size always
 * gives the same picture.
 */
#include "demo_pictures.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRandomGenerator>

#include <cmath>
#include <gif_lib.h>
#include <vector>

namespace {

QImage Canvas(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::black);
    return image;
}

void Label(QPainter& painter, const QRect& area, const QString& text)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    // The text grows with the area: 480 pixels high gives 34-pixel text set 24 pixels above the
    // bottom edge, and small areas never go below 12 pixels.
    font.setPixelSize(std::max(12, area.height() / 14));
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(QColor(255, 255, 255, 220));
    painter.drawText(area.adjusted(0, 0, 0, -area.height() / 20), Qt::AlignHCenter | Qt::AlignBottom, text);
}

}  // namespace

QImage DrawHills(int width, int height)
{
    QImage image = Canvas(width, height);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, height);
    sky.setColorAt(0, QColor(255, 140, 60));
    sky.setColorAt(0.6, QColor(255, 210, 120));
    painter.fillRect(image.rect(), sky);
    painter.setBrush(QColor(255, 245, 200));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPointF(width * 0.68, height * 0.45), height * 0.12, height * 0.12);
    const QColor layers[] = {QColor(120, 80, 110), QColor(80, 60, 100), QColor(40, 40, 70)};
    // Three hill layers are filled back to front, each lower (0.55, 0.67 and 0.79 of the height)
    // and darker, with the outline sampled every 8 pixels; the final point at the full width
    // closes a layer even when the width is not a multiple of 8.
    for (int layer = 0; layer < 3; ++layer) {
        QPainterPath hill;
        hill.moveTo(0, height);
        for (int x = 0; x <= width; x += 8) {
            const double y = height * (0.55 + 0.12 * layer)
                             + std::sin(x * (0.004 + 0.002 * layer) + layer) * height * 0.06;
            hill.lineTo(x, y);
        }
        hill.lineTo(width, height);
        painter.fillPath(hill, layers[layer]);
    }
    Label(painter, image.rect(), QStringLiteral("JPEG %1 x %2").arg(width).arg(height));
    return image;
}

QImage DrawRings(int width, int height)
{
    QImage image = Canvas(width, height);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre(width / 2.0, height / 2.0);
    const double radius = std::hypot(width, height) / 2;
    // Rings are drawn largest first so each smaller one covers the middle of the last; the largest
    // has half the diagonal as its radius, so it reaches all four corners.
    for (int ring = 24; ring >= 1; --ring) {
        painter.setBrush(QColor::fromHsv((ring * 15) % 360, 200, 230));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(centre, radius * ring / 24, radius * ring / 24);
    }
    Label(painter, image.rect(), QStringLiteral("BMP %1 x %2").arg(width).arg(height));
    return image;
}

QImage DrawWaves(int width, int height)
{
    QImage image = Canvas(width, height);
    // Pixels are written straight into the rows, which works because the canvas is 32-bit; the
    // painter is opened only afterwards, for the label.
    for (int y = 0; y < height; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const double v = std::sin(x * 0.02 + std::sin(y * 0.015) * 3) * 0.5 + 0.5;
            const double w = std::cos(y * 0.03 - x * 0.005) * 0.5 + 0.5;
            row[x] = qRgb(int(30 + 60 * w), int(80 + 120 * v), int(140 + 110 * v));
        }
    }
    QPainter painter(&image);
    Label(painter, image.rect(), QStringLiteral("PNG %1 x %2").arg(width).arg(height));
    return image;
}

QImage DrawMosaic(int width, int height)
{
    QImage image = Canvas(width, height);
    QPainter painter(&image);
    QRandomGenerator random(2024);
    // Cells are a sixteenth of the width but at least 10 pixels; cells that run past the right or
    // bottom edge are clipped by the painter.
    const int cell = std::max(10, width / 16);
    for (int y = 0; y < height; y += cell) {
        for (int x = 0; x < width; x += cell) {
            painter.fillRect(x, y, cell, cell, QColor::fromHsv(int(random.bounded(360)), 180, 220));
            painter.fillRect(x + cell / 4, y + cell / 4, cell / 2, cell / 2, QColor(255, 255, 255, 90));
        }
    }
    Label(painter, image.rect(), QStringLiteral("GIF %1 x %2").arg(width).arg(height));
    return image;
}

QImage DrawNightSky(int width, int height)
{
    QImage image = Canvas(width, height);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, height);
    sky.setColorAt(0, QColor(5, 10, 40));
    sky.setColorAt(1, QColor(40, 30, 90));
    painter.fillRect(image.rect(), sky);
    QRandomGenerator random(77);
    painter.setPen(Qt::NoPen);
    // One star per 2500 pixels: 800 x 600 gives 192 stars, each with a radius from 0.5 to 2.5.
    for (int i = 0; i < width * height / 2500; ++i) {
        painter.setBrush(QColor(255, 255, 230, int(120 + random.bounded(135))));
        const double r = 0.5 + random.bounded(2.0);
        painter.drawEllipse(QPointF(random.bounded(width), random.bounded(height)), r, r);
    }
    QRadialGradient moon(width * 0.3, height * 0.3, height * 0.1);
    moon.setColorAt(0, QColor(255, 255, 240));
    moon.setColorAt(1, QColor(200, 200, 180));
    painter.setBrush(moon);
    painter.drawEllipse(QPointF(width * 0.3, height * 0.3), height * 0.1, height * 0.1);
    Label(painter, image.rect(), QStringLiteral("JPEG %1 x %2").arg(width).arg(height));
    return image;
}

QImage DrawStripes(int width, int height)
{
    QImage image = Canvas(width, height);
    QPainter painter(&image);
    const int stripes = 12;
    // Stripe edges come from integer division, so each stripe is drawn one pixel wider to leave no
    // gap: at width 100 the stripes start at 0, 8, 16 and 25, and the 9-pixel stripes meet.
    for (int i = 0; i < stripes; ++i)
        painter.fillRect(i * width / stripes, 0, width / stripes + 1, height, QColor::fromHsv(i * 30, 160, 240));
    Label(painter, image.rect(), QStringLiteral("BMP %1 x %2").arg(width).arg(height));
    return image;
}

bool WriteGif(const QImage& image, const QString& path)
{
    // The picture is reduced to at most 256 colours, and the GIF palette is padded with black to
    // the full 256 entries that the map below declares.
    const QImage indexed = image.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
    QList<QRgb> table = indexed.colorTable();
    const int colours = 256;
    std::vector<GifColorType> palette(colours, GifColorType{0, 0, 0});
    for (int i = 0; i < std::min<int>(colours, table.size()); ++i)
        palette[i] = GifColorType{GifByteType(qRed(table[i])), GifByteType(qGreen(table[i])), GifByteType(qBlue(table[i]))};

    int error = 0;
    // With existence testing off, giflib replaces a file already at the path.
    GifFileType* gif = EGifOpenFileName(path.toLocal8Bit().constData(), false, &error);
    if (gif == nullptr)
        return false;
    ColorMapObject* map = GifMakeMapObject(colours, palette.data());
    bool ok = map != nullptr
              && EGifPutScreenDesc(gif, indexed.width(), indexed.height(), 8, 0, map) == GIF_OK
              && EGifPutImageDesc(gif, 0, 0, indexed.width(), indexed.height(), false, nullptr) == GIF_OK;
    // Rows are written only while every earlier step succeeded, and writing stops at the first
    // failed row.
    for (int y = 0; ok && y < indexed.height(); ++y)
        ok = EGifPutLine(gif, const_cast<GifPixelType*>(indexed.constScanLine(y)), indexed.width()) == GIF_OK;
    GifFreeMapObject(map);
    // The file is closed even after a failure; the result is true only if the close and every
    // write succeeded.
    return EGifCloseFile(gif, &error) == GIF_OK && ok;
}
