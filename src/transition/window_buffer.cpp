/*
 * Lets a control draw its frames straight into its window's raster backing store. RasterWindowOf
 * and PlainWindowImage decide whether that buffer qualifies, and CurrentWindowBufferKey and
 * WindowBufferDrawing::Key describe it so a caller can see when it has been made again.
 * WindowBufferDrawing wraps the drawing in beginPaint and endPaint, and Flush ends the paint
 * before sending the area out, so all drawing must come before Flush. WidgetsAbove and
 * PaintWidgetsOver let the widgets stacked over the control be painted again on top of the new
 * pixels.
 */
#include "transition/window_buffer.h"

#include <QBackingStore>
#include <QGraphicsEffect>
#include <QPainter>
#include <QWidget>
#include <QWindow>
#include <cmath>

#include "transition/device_pixels.h"

namespace imagesaver::transition {

namespace {

// Whole means at least 1 and within 1e-9 of an integer: 2.0 passes, while 1.5 and 0.5 fail.
bool WholeRatio(qreal ratio) { return ratio >= 1.0 && std::abs(ratio - std::round(ratio)) < 1e-9; }

// The window handle `widget` is drawn in, when that is its top-level
// window's own raster buffer (no native child window on the way) and the
// window is opaque: Qt clears a translucent window's buffer where it paints.
QWindow* RasterWindowOf(const QWidget* widget)
{
    // Walks from the widget up to its top-level window, which is not itself checked; a native
    // window on the way gives the widget a surface of its own.
    for (const QWidget* w = widget; w && !w->isWindow(); w = w->parentWidget())
        if (w->testAttribute(Qt::WA_NativeWindow))
            return nullptr;
    QWindow* handle = widget->window()->windowHandle();
    return handle && handle->surfaceType() == QSurface::RasterSurface && !handle->format().hasAlpha() ? handle
                                                                                                        : nullptr;
}

}  // namespace

QImage* PlainWindowImage(QPaintDevice* device, qreal ratio)
{
    // The static_cast to QImage below is only sound because of this devType check.
    if (!device || device->devType() != QInternal::Image || !WholeRatio(ratio))
        return nullptr;
    auto* image = static_cast<QImage*>(device);
    const QImage::Format f = image->format();
    if ((f != QImage::Format_RGB32 && f != QImage::Format_ARGB32_Premultiplied) || image->isNull()
        || std::abs(image->devicePixelRatio() - ratio) > 1e-9)
        return nullptr;
    return image;
}

WindowBufferKey CurrentWindowBufferKey(QWidget* widget, qreal ratio)
{
    QBackingStore* store = RasterWindowOf(widget) ? widget->backingStore() : nullptr;
    const QImage* image = store ? PlainWindowImage(store->paintDevice(), ratio) : nullptr;
    if (!image)
        return {};
    // The offset is in device pixels: the logical position times the rounded ratio, so (10, 20) at
    // ratio 2 gives (20, 40).
    const QPoint offset = widget->mapTo(widget->window(), QPoint(0, 0)) * int(std::round(ratio));
    return WindowBufferKey{image->constBits(), image->bytesPerLine(), image->size(), offset};
}

QImage AreaView(QImage& image, const QRect& area)
{
    const qsizetype stride = image.bytesPerLine();
    // Assumes 4 bytes per pixel, as in the 32-bit formats PlainWindowImage accepts; the view keeps
    // the image's stride so its rows fall on the image's rows.
    uchar* first = image.bits() + area.top() * stride + area.left() * 4;
    return QImage(first, area.width(), area.height(), stride, image.format());
}

std::vector<QWidget*> WidgetsAbove(const QWidget* widget, const QRect& area)
{
    std::vector<QWidget*> above;
    const auto take = [&above](QObject* object, const QRect& inParent) {
        auto* w = qobject_cast<QWidget*>(object);
        if (w && !w->isWindow() && w->isVisible() && w->geometry().intersects(inParent))
            above.push_back(w);
    };
    // Children come in stacking order, so later ones are painted over earlier ones.
    for (QObject* child : widget->children())
        take(child, area);
    QRect inParent = area;
    for (const QWidget* w = widget; w && !w->isWindow(); w = w->parentWidget()) {
        // The area is carried into each parent's coordinates and cut to that parent, so siblings
        // are tested only where the area can still be seen.
        inParent = inParent.translated(w->pos()).intersected(w->parentWidget()->rect());
        const QObjectList& siblings = w->parentWidget()->children();
        bool later = false;
        for (QObject* s : siblings) {
            if (later)
                take(s, inParent);
            // The flag is set after the take, so w itself is skipped and only siblings after it
            // are taken.
            later = later || s == w;
        }
    }
    return above;
}

bool PaintedOverWhatLiesBeneath(const QWidget* widget)
{
    return !widget->testAttribute(Qt::WA_NativeWindow) && !widget->testAttribute(Qt::WA_OpaquePaintEvent)
           && !widget->testAttribute(Qt::WA_PaintOnScreen) && !widget->autoFillBackground()
           && !widget->graphicsEffect();
}

void PaintWidgetsOver(QImage& image, const std::vector<QWidget*>& widgets, const QWidget* window,
                      const QRegion& area)
{
    if (area.isEmpty() || widgets.empty())
        return;
    QPainter painter(&image);
    for (QWidget* w : widgets) {
        const QPoint at = w->mapTo(window, QPoint(0, 0));
        // The window area is moved into w's own coordinates and cut to w's rect.
        const QRegion inWidget = area.translated(-at).intersected(w->rect());
        // Qt renders the region's top left corner at the offset given.
        if (!inWidget.isEmpty())
            w->render(&painter, at + inWidget.boundingRect().topLeft(), inWidget, QWidget::DrawChildren);
    }
}

WindowBufferDrawing::WindowBufferDrawing(QWidget* widget, const QRect& area, qreal ratio)
    : widget_(widget), ratio_(ratio)
{
    QWindow* handle = RasterWindowOf(widget);
    store_ = handle ? widget->backingStore() : nullptr;
    if (!store_ || !WholeRatio(ratio))
        return;
    logicalOffset_ = widget->mapTo(widget->window(), QPoint(0, 0));
    // The paint is begun over the area in window logical coordinates, the device-pixel area being
    // mapped back through the ratio.
    store_->beginPaint(QRegion(DeviceToLogicalRect(area, ratio).translated(logicalOffset_)));
    QImage* image = PlainWindowImage(store_->paintDevice(), ratio);
    const QRect inImage = area.translated(Key().offset);
    // The image is used only when the whole area fits inside it; otherwise the paint is ended at
    // once and store_ cleared so the destructor does not end it again.
    if (image && QRect(QPoint(), image->size()).contains(inImage))
        image_ = image;
    if (!image_) {
        store_->endPaint();
        store_ = nullptr;
    }
}

WindowBufferDrawing::~WindowBufferDrawing()
{
    if (store_)
        store_->endPaint();
}

WindowBufferKey WindowBufferDrawing::Key() const
{
    const int r = int(std::round(ratio_));
    const QImage* image = image_ ? image_ : nullptr;
    return WindowBufferKey{image ? image->constBits() : nullptr, image ? image->bytesPerLine() : 0,
                           image ? image->size() : QSize(), logicalOffset_ * r};
}

void WindowBufferDrawing::Flush(const QRegion& area)
{
    if (!store_ || area.isEmpty())
        return;
    // Qt's flush sends what the last paint left; ending the paint first
    // lets a platform that swaps buffers take the drawn one.
    store_->endPaint();
    QBackingStore* store = store_;
    // Clearing store_ first keeps the destructor from calling endPaint again and makes any later
    // Flush do nothing.
    store_ = nullptr;
    store->flush(DeviceToLogicalRegion(area, ratio_).translated(logicalOffset_), widget_->window()->windowHandle());
}

}  // namespace imagesaver::transition
