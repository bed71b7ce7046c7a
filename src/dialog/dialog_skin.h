#pragma once
#include <QPoint>
#include <QWidget>

namespace imagesaver::dialog {

// The picture that covers the whole settings dialog and serves as its skin:
// a light grey face, a dark strip along the left edge and a title strip along
// the top. It is painted by code rather than stored, so it is sharp at every
// device pixel ratio. Dragging it with any mouse button moves the window.
class TSkinImage : public QWidget {
    Q_OBJECT
public:
    explicit TSkinImage(QWidget* parent = nullptr);

    static constexpr int SkinWidth = 442;
    static constexpr int SkinHeight = 342;
    static constexpr int LeftStripWidth = 20;
    static constexpr int TitleStripHeight = 27;

    bool Dragging() const { return FDragging; }

    // Paints the skin into a painter whose device is SkinWidth x SkinHeight
    // logical pixels.
    static void PaintSkin(QPainter& painter);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // Named after the form's handlers of its skin picture, Image1.
    void Image1MouseDown(QPointF globalPosition);
    void Image1MouseMove(QPointF globalPosition);
    void Image1MouseUp();

    bool FDragging = false;
    QPointF FPress;
    QPoint FWindowAtPress;
};

// The frame around the title block, filled with fine vertical lines.
class TTitleShape : public QWidget {
    Q_OBJECT
public:
    explicit TTitleShape(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace imagesaver::dialog
