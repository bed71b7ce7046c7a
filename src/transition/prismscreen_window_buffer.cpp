// The display control's transitions drawn straight into the window's buffer
// (window_buffer.h): when a transition may start there, each frame drawn
// there through the frame memory, and the way back to a frame of its own.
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
           && !CoveredByOtherWidgets(this, DeviceToLogicalRect(windowBufferArea_, ratio));
}

bool TCustomPrismscreen::StartInWindowBuffer(const QRect& target)
{
    windowBufferArea_ = target;
    // The buffer must show the snapshot where the picture goes: painted
    // there with nothing requested since, in the buffer painted last.
    inWindowBuffer_ = !stretch_ && !unpainted_.intersects(target) && windowBuffer_.bits != nullptr
                      && CurrentWindowBufferKey(this, PixelRatio()) == windowBuffer_ && WindowBufferUsable();
    if (platform::DebugLogEnabled())
        platform::DebugLog("transition", inWindowBuffer_ ? QStringLiteral("frames drawn in the window's buffer")
                                                         : QStringLiteral("frames drawn in a frame of their own"));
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
    WindowBufferDrawing drawing(this, windowBufferArea_, PixelRatio());
    QImage* image = drawing.Image();
    if (!image)
        return false;
    const WindowBufferKey key = drawing.Key();
    // A new buffer holds none of the earlier frames: this one is drawn whole.
    const bool lost = key != windowBuffer_;
    if (lost)
        frameMemory_.known = false;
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
    // PaintBuffer catches up there when it is next read.
    pendingPaint_ += changed;
    drawing.Flush(changed);
    return true;
}

void TCustomPrismscreen::LeaveWindowBuffer(const char* why)
{
    if (!inWindowBuffer_)
        return;
    screenBuffer_ = RedrawnFrame();
    inWindowBuffer_ = false;
    readCopy_ = QImage();
    platform::DebugLog("transition", QStringLiteral("frames no longer drawn in the window's buffer: %1").arg(QLatin1String(why)));
}

}  // namespace imagesaver::transition
