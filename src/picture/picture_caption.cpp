#include "picture/picture_caption.h"

#include "picture/picture_canvas.h"
#include "picture/picture_loading.h"

#include <QFontMetrics>
#include <QPainter>

QPoint CaptionPlace(int position, QSize control, QSize text, int loadedHeight, int captionX, int captionY)
{
    const int W = control.width(), H = control.height(), tw = text.width(), th = text.height();
    const int lh = loadedHeight;
    int x = (W - tw) / 2, y;
    switch (position) {
    case 1: y = (H - lh) / 2 + lh + 10; break;
    case 2: y = (H - lh) / 2 - (th + 10); break;
    case 4: y = 10; break;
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
    default: y = H - (th + 10); break;
    }
    if (y < 10)
        y = 10;
    if (x < 0)
        x = 0;
    return QPoint(x, y);
}

void TPictureComposer::DrawCaption(QImage& canvas)
{
    if (canvas.isNull())
        return;
    QPainter painter(&canvas);
    painter.setFont(CaptionFont);
    // Measured on the canvas itself so the size matches what is drawn.
    const QFontMetrics metrics(CaptionFont, &canvas);
    const QSize text(metrics.horizontalAdvance(CaptionText), metrics.height());
    const QPoint at = CaptionPlace(CaptionPosition, ControlSize, text, LoadedPictureRect.height(), CaptionX, CaptionY);
    painter.setPen(CaptionColor);
    painter.setBackgroundMode(Qt::TransparentMode);
    // (x, y) is the top of the text cell; QPainter places text by baseline.
    painter.drawText(QPoint(at.x(), at.y() + metrics.ascent()), CaptionText);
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
    DrawCaption(canvas);
    Picture = canvas;
}
