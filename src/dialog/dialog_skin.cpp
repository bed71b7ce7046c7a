#include "dialog/dialog_skin.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace imagesaver::dialog {

TSkinImage::TSkinImage(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Image1"));
    setFixedSize(SkinWidth, SkinHeight);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TSkinImage::PaintSkin(QPainter& painter)
{
    const QRectF all(0, 0, SkinWidth, SkinHeight);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);

    // The face: light grey, a touch lighter at the top.
    QLinearGradient face(0, 0, 0, SkinHeight);
    face.setColorAt(0.0, QColor(0xF0, 0xF0, 0xF0));
    face.setColorAt(1.0, QColor(0xDC, 0xDC, 0xDC));
    painter.fillRect(all, face);

    // The title strip along the top.
    const QRectF title(0, 0, SkinWidth, TitleStripHeight);
    QLinearGradient titleFill(0, 0, 0, TitleStripHeight);
    titleFill.setColorAt(0.0, QColor(0xE4, 0xEA, 0xF2));
    titleFill.setColorAt(0.5, QColor(0xCF, 0xD8, 0xE4));
    titleFill.setColorAt(1.0, QColor(0xB9, 0xC5, 0xD4));
    painter.fillRect(title, titleFill);
    painter.fillRect(QRectF(0, TitleStripHeight - 1, SkinWidth, 1), QColor(0x7D, 0x8B, 0x9E));
    painter.fillRect(QRectF(0, TitleStripHeight, SkinWidth, 1), QColor(0xFF, 0xFF, 0xFF, 0xB0));

    // The dark strip along the left edge.
    const QRectF strip(0, 0, LeftStripWidth, SkinHeight);
    QLinearGradient stripFill(0, 0, LeftStripWidth, 0);
    stripFill.setColorAt(0.0, QColor(0x2E, 0x37, 0x45));
    stripFill.setColorAt(1.0, QColor(0x4A, 0x57, 0x6A));
    painter.fillRect(strip, stripFill);
    painter.fillRect(QRectF(LeftStripWidth, 0, 1, SkinHeight), QColor(0x26, 0x2D, 0x38));

    // A small picture emblem where the two strips meet: a framed landscape.
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QRectF emblem(3.5, 6.5, 13, 11);
    painter.setPen(QPen(QColor(0xE8, 0xEC, 0xF2), 1));
    painter.setBrush(QColor(0x6F, 0x94, 0xC4));
    painter.drawRect(emblem);
    QPainterPath hills;
    hills.moveTo(emblem.left() + 0.5, emblem.bottom() - 0.5);
    hills.lineTo(emblem.left() + 4.5, emblem.top() + 4.5);
    hills.lineTo(emblem.left() + 7.5, emblem.top() + 7.5);
    hills.lineTo(emblem.left() + 9.5, emblem.top() + 5.5);
    hills.lineTo(emblem.right() - 0.5, emblem.bottom() - 0.5);
    hills.closeSubpath();
    painter.fillPath(hills, QColor(0x4E, 0x8A, 0x4A));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xF6, 0xD3, 0x5C));
    painter.drawEllipse(QPointF(emblem.right() - 3.2, emblem.top() + 3.0), 1.5, 1.5);

    // Fine dots down the dark strip, a grip for dragging.
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (int y = 40; y < SkinHeight - 12; y += 6)
        painter.fillRect(QRectF(LeftStripWidth / 2 - 1, y, 2, 2), QColor(0x68, 0x76, 0x8A));

    // An etched line above the buttons.
    painter.fillRect(QRectF(30, 299, SkinWidth - 46, 1), QColor(0xB8, 0xB8, 0xB8));
    painter.fillRect(QRectF(30, 300, SkinWidth - 46, 1), QColor(0xFF, 0xFF, 0xFF));

    // The window's edge.
    painter.setPen(QPen(QColor(0x3A, 0x44, 0x52), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(all.adjusted(0.5, 0.5, -0.5, -0.5));
    painter.restore();
}

void TSkinImage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    PaintSkin(painter);
}

void TSkinImage::Image1MouseDown(QPointF globalPosition)
{
    FDragging = true;
    FPress = globalPosition;
    FWindowAtPress = window()->pos();
}

void TSkinImage::Image1MouseMove(QPointF globalPosition)
{
    if (!FDragging)
        return;
    // The window follows the pointer's offset from the press point. Measured
    // on the screen rather than in the picture, so that a window manager that
    // moves the window a little later does not make it jitter.
    const QPointF offset = globalPosition - FPress;
    window()->move(FWindowAtPress + QPoint(qRound(offset.x()), qRound(offset.y())));
}

void TSkinImage::Image1MouseUp()
{
    FDragging = false;
}

void TSkinImage::mousePressEvent(QMouseEvent* event)
{
    Image1MouseDown(event->globalPosition());
    event->accept();
}

void TSkinImage::mouseMoveEvent(QMouseEvent* event)
{
    Image1MouseMove(event->globalPosition());
    event->accept();
}

void TSkinImage::mouseReleaseEvent(QMouseEvent* event)
{
    Image1MouseUp();
    event->accept();
}

TTitleShape::TTitleShape(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Shape1"));
}

void TTitleShape::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.fillRect(rect(), QColor(0xFA, 0xFA, 0xFA));
    // The brush: a pattern of vertical lines.
    for (int x = 2; x < width() - 1; x += 3)
        painter.fillRect(QRectF(x, 1, 1, height() - 2), QColor(0xEA, 0xEC, 0xF0));
    painter.setPen(QPen(QColor(0x8F, 0x8F, 0x8F), 1));
    painter.drawRect(box);
}

}  // namespace imagesaver::dialog
