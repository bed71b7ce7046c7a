#include "picture/picture_caption.h"

#include "picture/picture_canvas.h"
#include "picture/picture_composer.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace imagesaver::picture {

QPoint CaptionPlace(int position, QSize control, QSize text, int loadedHeight, int captionX, int captionY,
                    qreal ratio)
{
    const int W = control.width(), H = control.height(), tw = text.width(), th = text.height();
    const int lh = loadedHeight;
    if (ratio > 0 && ratio != 1.0) {
        captionX = qRound(captionX * ratio);
        captionY = qRound(captionY * ratio);
    }
    const int gap = ratio > 0 ? qRound(10 * ratio) : 10;
    int x = (W - tw) / 2, y;
    switch (position) {
    case 1: y = (H - lh) / 2 + lh + gap; break;
    case 2: y = (H - lh) / 2 - (th + gap); break;
    case 4: y = gap; break;
    case 5:
        // Only pulled back when it starts outside; a caption starting just
        // inside the right or bottom edge may be cut.
        x = captionX < 0 ? 0 : captionX;
        if (x > W)
            x = W - tw;
        y = captionY < 0 ? 0 : captionY;
        if (y > H)
            y = H - th;
        return QPoint(x, y);
    default: y = H - (th + gap); break;
    }
    if (y < gap)
        y = gap;
    if (x < 0)
        x = 0;
    return QPoint(x, y);
}

void TPictureComposer::DrawCaption(QImage& canvas)
{
    DrawCaptionText(canvas, CaptionText, QRect(QPoint(0, 0), ControlSize), LoadedPictureRect.height(), std::nullopt);
}

void TPictureComposer::DrawCaptionIn(QImage& canvas, const QString& text, QRect picture, QRect half)
{
    DrawCaptionText(canvas, text, half, picture.height(), picture.center().x());
}

void TPictureComposer::DrawCaptionText(QImage& canvas, const QString& text, QRect area, int pictureHeight,
                                       std::optional<int> centreX)
{
    if (canvas.isNull() || text.isEmpty())
        return;
    // On a HiDPI screen the canvas is in device pixels: the caption keeps its
    // size as seen by growing with the ratio.
    QFont font = CaptionFont;
    if (PixelRatio > 0 && PixelRatio != 1.0) {
        if (font.pointSizeF() > 0)
            font.setPointSizeF(font.pointSizeF() * PixelRatio);
        else if (font.pixelSize() > 0)
            font.setPixelSize(qRound(font.pixelSize() * PixelRatio));
    }
    QPainter painter(&canvas);
    painter.setClipRect(area);
    painter.setFont(font);
    // Measured on the canvas itself so the size matches what is drawn.
    const QFontMetrics metrics(font, &canvas);
    const QSize size(metrics.horizontalAdvance(text), metrics.height());
    QPoint at = CaptionPlace(CaptionPosition, area.size(), size, pictureHeight, CaptionX, CaptionY, PixelRatio)
                + area.topLeft();
    // Beside another picture, centred on its own picture as far as its half
    // of the screen allows.
    if (centreX && CaptionPosition != 5)
        at.setX(std::max(area.left(), std::min(*centreX - size.width() / 2, area.right() + 1 - size.width())));
    painter.setBackgroundMode(Qt::TransparentMode);
    // (x, y) is the top of the text cell; QPainter places text by baseline.
    const QPoint baseline(at.x(), at.y() + metrics.ascent());
    if (CaptionOutline) {
        // Dark around light text, light around dark text, one logical pixel wide.
        const QColor outline = CaptionColor.lightness() >= 128 ? QColor(0, 0, 0, 170) : QColor(255, 255, 255, 170);
        const int width = std::max(1, qRound(PixelRatio > 0 ? PixelRatio : 1.0));
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setPen(outline);
        for (const QPoint& offset : {QPoint(-1, -1), QPoint(0, -1), QPoint(1, -1), QPoint(-1, 0), QPoint(1, 0),
                                     QPoint(-1, 1), QPoint(0, 1), QPoint(1, 1)})
            painter.drawText(baseline + offset * width, text);
    }
    painter.setPen(CaptionColor);
    painter.drawText(baseline, text);
}

void TPictureComposer::ComposeCaption()
{
    if (CaptionText.isEmpty() || CaptionPosition == 0)
        return;
    const QImage picture = Picture;
    const QSize control = ControlSize;
    QImage canvas = NewCanvas(control, ControlColor);
    if (canvas.isNull())
        return;
    CopyPictureInto(canvas, picture, QPoint((control.width() - picture.width()) / 2, (control.height() - picture.height()) / 2));
    if (KeepCaptionless)
        CaptionlessPicture = canvas.copy();
    DrawCaption(canvas);
    Picture = canvas;
}

}  // namespace imagesaver::picture
