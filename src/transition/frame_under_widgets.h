#pragma once
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QRegion>

namespace imagesaver::transition {

// The frame's own pixels where widgets stacked above the display control
// (an information panel, a paused mark) lie over it while the frames are
// drawn straight into the window's buffer. There the buffer holds the
// widgets painted over the frame, so the frame itself lives only here: a
// frame that moves or blends what it draws over reads these pixels, and a
// translucent widget painted again is painted over them, never over itself.
//
// Coordinates are the control's device pixels; `offset` is where the
// control's (0, 0) lies in a buffer. Outside Area() the buffer holds the
// frame's pixels as they are.
class FrameUnderWidgets {
public:
    QRect Area() const { return area_; }
    void Clear();
    // Takes `area` from `frame`, which lies at `frameAt` in the control (a
    // buffer lies at minus its offset).
    void Take(const QImage& frame, QPoint frameAt, const QRect& area);
    // Writes the frame's pixels over `where` (within Area()) into `buffer`.
    void Restore(QImage& buffer, QPoint offset, const QRegion& where) const;
    // Covers `area` from now on: what it holds already it keeps, the rest it
    // reads from `buffer`, which must hold the frame's own pixels there.
    void Reshape(const QImage& buffer, QPoint offset, const QRect& area);

private:
    QRect area_;
    QImage pixels_;  // 32-bit, the size of area_
};

// Copies `area` of `from` (at `fromAt`) into `to` (at `toAt`), both 32-bit.
void CopyPixels(QImage& to, QPoint toAt, const QImage& from, QPoint fromAt, const QRect& area);

}  // namespace imagesaver::transition
