#pragma once
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QRegion>
#include <vector>

class QBackingStore;
class QWidget;

namespace imagesaver::transition {

// Drawing a control's frames straight into its window's buffer: the raster
// backing store that Qt paints every widget of a window into and hands to the
// window system (shared memory with the X server). A frame drawn there needs
// no frame of its own beside it and no copy at each paint. Only a buffer that
// is a plain 32-bit image of an opaque window whose pixels are the control's
// device pixels qualifies; anything else (a translucent window, whose buffer
// Qt clears before each paint, a fractional pixel ratio, a window drawn
// through OpenGL) is left to ordinary paints.

// What identifies one window buffer: when any of it changes, the buffer was
// made again and holds nothing drawn in the earlier one.
struct WindowBufferKey {
    const uchar* bits = nullptr;
    qsizetype bytesPerLine = 0;
    QSize size;
    QPoint offset;  // where the control's device pixel (0, 0) lies in it
    bool operator==(const WindowBufferKey&) const = default;
};

// `device` when frames can be drawn into it as they are: a 32-bit image
// (opaque, or premultiplied as Qt keeps an opaque window's buffer on X11)
// at `ratio` device pixels per logical unit, `ratio` a whole number. Null
// otherwise. Whether the window itself is opaque is not seen here.
QImage* PlainWindowImage(QPaintDevice* device, qreal ratio);

// The key of the buffer `widget` is drawn in now, as a paint of it would
// see it; empty when that buffer does not qualify.
WindowBufferKey CurrentWindowBufferKey(QWidget* widget, qreal ratio);

// A view of `area` of `image`, over the image's own pixels: what is drawn in
// the view is drawn in the image. `area` must lie inside the image.
QImage AreaView(QImage& image, const QRect& area);

// The visible widgets stacked above `widget` (its children, later siblings
// of it or of one of its ancestors within its window) that cover part of
// `area`, in `widget`'s logical coordinates, in the order Qt paints them:
// they are painted over the control's pixels in the same buffer.
std::vector<QWidget*> WidgetsAbove(const QWidget* widget, const QRect& area);

// Whether Qt paints `widget` over whatever lies beneath it, so that painting
// it again over a frame drawn there gives what a paint of the window gives:
// a widget drawn in its window's buffer that is not opaque (Qt paints the
// widgets beneath an opaque one only around it) and has no graphics effect.
bool PaintedOverWhatLiesBeneath(const QWidget* widget);

// Paints `widgets` (children of `window` or deeper) again into `image`, the
// window's buffer, over `area` (the window's logical coordinates) alone.
void PaintWidgetsOver(QImage& image, const std::vector<QWidget*>& widgets, const QWidget* window,
                      const QRegion& area);

// One drawing in `widget`'s window buffer outside Qt's painting of the
// window's widgets: begun over `area` (the widget's device pixels), ended when
// the object goes. Image() is null when the buffer does not qualify (see
// PlainWindowImage) or the widget is not drawn in its window's own buffer.
class WindowBufferDrawing {
public:
    WindowBufferDrawing(QWidget* widget, const QRect& area, qreal ratio);
    ~WindowBufferDrawing();
    WindowBufferDrawing(const WindowBufferDrawing&) = delete;
    WindowBufferDrawing& operator=(const WindowBufferDrawing&) = delete;

    QImage* Image() const { return image_; }
    WindowBufferKey Key() const;
    // Sends `area` (the widget's device pixels) to the window system.
    void Flush(const QRegion& area);

private:
    QWidget* widget_;
    qreal ratio_;
    QPoint logicalOffset_;  // the widget's (0, 0) in its window
    QBackingStore* store_ = nullptr;
    QImage* image_ = nullptr;
};

}  // namespace imagesaver::transition
