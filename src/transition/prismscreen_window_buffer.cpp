// The display control's transitions drawn straight into the window's buffer
// (window_buffer.h): when a transition may start there, each frame drawn
// there through the frame memory, and the way back to a frame of its own.
#include <algorithm>
#include <new>

#include "platform/debug_log.h"
#include "transition/device_pixels.h"
#include "transition/frame_renderer.h"
#include "transition/prismscreen.h"

namespace imagesaver::transition {

bool TCustomPrismscreen::WindowBufferUsable() const
{
    const qreal ratio = PixelRatio();
    const bool handlers = OnBeforeNewFrame || OnAfterNewFrame || OnCustomDraw;
    return isVisible() && !destroying_ && PlainBackground() && !stretch_ && !handlers
           && (exactDeviceSize_.isEmpty() || exactDeviceSize_ == LogicalToDeviceSize(size(), ratio))
           && FrameTargetRect().ToQRect() == windowBufferArea_ && DeviceClientRect().contains(windowBufferArea_)
           && WidgetsOverFramePaintable(WidgetsOverFrame());
}

std::vector<QWidget*> TCustomPrismscreen::WidgetsOverFrame() const
{
    return WidgetsAbove(this, DeviceToLogicalRect(windowBufferArea_, PixelRatio()));
}

bool TCustomPrismscreen::WidgetsOverFramePaintable(const std::vector<QWidget*>& widgets) const
{
    if (widgets.empty())
        return true;
    // A widget is painted in whole logical units: over a frame whose edge
    // splits one it would be painted twice over the background beside it.
    const qreal ratio = PixelRatio();
    return LogicalToDeviceRect(DeviceToLogicalRect(windowBufferArea_, ratio), ratio) == windowBufferArea_
           && std::all_of(widgets.begin(), widgets.end(), PaintedOverWhatLiesBeneath);
}

QRect TCustomPrismscreen::AreaUnderWidgets(const std::vector<QWidget*>& widgets) const
{
    const QWidget* top = window();
    const QPoint origin = mapTo(top, QPoint(0, 0));
    QRect area;
    for (const QWidget* w : widgets)
        area |= LogicalToDeviceRect(QRect(w->mapTo(top, QPoint(0, 0)) - origin, w->size()), PixelRatio());
    return area.intersected(windowBufferArea_);
}

void TCustomPrismscreen::RestoreFrameUnderWidgets(QImage& surface, QPoint offset, const QRegion& area)
{
    // The widgets are painted next, over the frame's own pixels; afterwards
    // the buffer holds them where they lie now and where this paint did not
    // reach.
    const QRect held = underWidgets_.Area();
    underWidgets_.Restore(surface, offset, area);
    const QRegion kept = QRegion(held).subtracted(area);
    underWidgets_.Reshape(surface, offset, (kept + AreaUnderWidgets(WidgetsOverFrame())).boundingRect());
}

bool TCustomPrismscreen::StartInWindowBuffer(const QRect& target)
{
    windowBufferArea_ = target;
    underWidgets_.Clear();
    // The buffer must show the snapshot where the picture goes: painted
    // there with nothing requested since, in the buffer painted last.
    inWindowBuffer_ = !stretch_ && !unpainted_.intersects(target) && windowBuffer_.bits != nullptr
                      && CurrentWindowBufferKey(this, PixelRatio()) == windowBuffer_ && WindowBufferUsable();
    // Under the widgets over it the buffer holds them: the snapshot's own
    // pixels are kept aside.
    if (inWindowBuffer_)
        underWidgets_.Take(outgoingFrame_, target.topLeft(), AreaUnderWidgets(WidgetsOverFrame()));
    if (platform::DebugLogEnabled())
        platform::DebugLog("transition", !inWindowBuffer_ ? QStringLiteral("frames drawn in a frame of their own")
                                         : underWidgets_.Area().isEmpty()
                                             ? QStringLiteral("frames drawn in the window's buffer")
                                             : QStringLiteral("frames drawn in the window's buffer, the widgets over "
                                                              "them painted again where they change"));
    return inWindowBuffer_;
}

QImage TCustomPrismscreen::RedrawnFrame() const
{
    QImage frame(incomingFrame_.size(), QImage::Format_RGB32);
    if (frame.isNull())
        throw std::bad_alloc();
    FrameMemory memory = frameMemory_;
    RedrawShownFrame(CurrentFrameJob(frame, &memory));
    return frame;
}

bool TCustomPrismscreen::DrawFrameInWindowBuffer(bool backwards)
{
    // Inside a paint the buffer is Qt's to draw in.
    if (painting_ || !WindowBufferUsable())
        return false;
    const qreal ratio = PixelRatio();
    const std::vector<QWidget*> widgets = WidgetsOverFrame();
    const QRect held = underWidgets_.Area();
    // Where widgets lie over the frame now or did when last painted.
    const QRect reach = held | AreaUnderWidgets(widgets);
    WindowBufferDrawing drawing(this, windowBufferArea_, ratio);
    QImage* image = drawing.Image();
    if (!image)
        return false;
    const WindowBufferKey key = drawing.Key();
    // A new buffer holds none of the earlier frames: this one is drawn whole.
    const bool lost = key != windowBuffer_;
    if (lost)
        frameMemory_.known = false;
    // Styles read the frame they draw over (moving copies, blends): under
    // the widgets it gets its own pixels back, and what the buffer showed
    // there is kept to go back where the frame does not change.
    QImage shown;
    if (!held.isEmpty()) {
        shown = image->copy(held.translated(key.offset));
        underWidgets_.Restore(*image, key.offset, held);
    }
    QImage view = AreaView(*image, windowBufferArea_.translated(key.offset));
    FrameJob job = CurrentFrameJob(view, &frameMemory_);
    job.backwards = backwards;
    QRegion changed;
    job.invalidate = [&changed](const FrameRect& r) { changed += r.Normalized().ToQRect(); };
    // Until the frame is drawn whole the buffer holds part of one.
    windowBuffer_ = WindowBufferKey{};
    const FrameOutcome outcome = transition::RenderFrame(job);
    windowBuffer_ = key;
    progress_ = outcome.progress;
    if (lost)
        changed = QRect(QPoint(), windowBufferArea_.size());
    changed = changed.translated(windowBufferArea_.topLeft()).intersected(windowBufferArea_);
    QRegion sent = changed;
    if (!reach.isEmpty()) {
        // The buffer holds the new frame's own pixels all over `reach` now.
        underWidgets_.Take(*image, -key.offset, reach);
        // The widgets are painted again where the frame changed under them
        // (in whole logical units, as they paint) and where they came since
        // their last paint; elsewhere the buffer shows what it showed.
        QRegion repainted =
            LogicalToDeviceRegion(DeviceToLogicalRegion(changed.intersected(reach), ratio), ratio).intersected(reach);
        repainted += QRegion(reach).subtracted(held);
        if (lost)
            repainted = reach;
        for (const QRect& r : QRegion(held).subtracted(repainted))
            CopyPixels(*image, key.offset, shown, -held.topLeft(), r);
        PaintWidgetsOver(*image, widgets, window(),
                         DeviceToLogicalRegion(repainted, ratio).translated(mapTo(window(), QPoint(0, 0))));
        sent += repainted;
    }
    // PaintBuffer catches up there when it is next read.
    pendingPaint_ += changed;
    drawing.Flush(sent);
    return true;
}

void TCustomPrismscreen::LeaveWindowBuffer(const char* why)
{
    if (!inWindowBuffer_)
        return;
    screenBuffer_ = RedrawnFrame();
    inWindowBuffer_ = false;
    underWidgets_.Clear();
    readCopy_ = QImage();
    platform::DebugLog("transition", QStringLiteral("frames no longer drawn in the window's buffer: %1").arg(QLatin1String(why)));
}

}  // namespace imagesaver::transition
