#include "picture/picture_flatten.h"

#include "picture/picture_canvas.h"

#include <QPainter>

QImage FlattenPicture(const QImage& picture, const QColor& color)
{
    if (picture.isNull())
        return QImage();
    if (!picture.hasAlphaChannel())
        return ToRgb888(picture);
    QImage canvas = NewCanvas(picture.size(), color);
    if (canvas.isNull())
        return canvas;
    QPainter painter(&canvas);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.drawImage(QPoint(0, 0), picture);
    painter.end();
    return canvas;
}
