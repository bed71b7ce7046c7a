#include "transition/prismscreen.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <new>

#include "platform/debug_log.h"
#include "transition/animate_thread.h"
#include "transition/device_pixels.h"
#include "transition/driver_frames.h"
#include "transition/frame_renderer.h"
#include "transition/mul_div.h"
#include "transition/stretch_copy.h"
#include "transition/transition_steps.h"

TCustomPrismscreen::TCustomPrismscreen(QWidget* owner) : QWidget(owner)
{
    // The control paints every pixel itself from PaintBuffer.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    resize(100, 100);
}

TCustomPrismscreen::~TCustomPrismscreen()
{
    destroying_ = true;
    // Told to end, a worker no longer waits for this control, so waiting for
    // it here runs nothing else of the program.
    for (TAnimateThread* w : liveWorkers_)
        w->RequestEnd();
    for (TAnimateThread* w : liveWorkers_) {
        w->Join();
        delete w;
    }
    liveWorkers_.clear();
    worker_ = nullptr;
}

// --- Properties ------------------------------------------------------------

void TCustomPrismscreen::SetPicture(const QImage& picture)
{
    picture_ = picture;
    PictureChanged();
}

void TCustomPrismscreen::SetBgPicture(const QImage& picture)
{
    bgPicture_ = picture;
    BackgroundChanged();
}

void TCustomPrismscreen::SetBgMode(TBackgroundMode mode)
{
    if (mode == bgMode_)
        return;
    bgMode_ = mode;
    if (!bgPicture_.isNull() && !painting_)
        RequestRepaint(DeviceClientRect());
}

void TCustomPrismscreen::SetAutoSize(bool value)
{
    if (value == autoSize_)
        return;
    autoSize_ = value;
    if (value)
        AutoSizeToPicture();
}

void TCustomPrismscreen::SetCenter(bool value)
{
    if (value == center_)
        return;
    center_ = value;
    if (!picture_.isNull())
        UpdateDisplayRect();
    if (!screenBuffer_.isNull() && !painting_)
        RequestRepaint(DeviceClientRect());
}

void TCustomPrismscreen::SetStretch(bool value)
{
    if (value == stretch_)
        return;
    stretch_ = value;
    if (!screenBuffer_.isNull() && !painting_)
        RequestRepaint(DeviceClientRect());
}

void TCustomPrismscreen::SetStretchFine(bool value)
{
    if (value == stretchFine_)
        return;
    stretchFine_ = value;
    if (!screenBuffer_.isNull() && !painting_)
        RequestRepaint(DeviceClientRect());
}

void TCustomPrismscreen::SetStep(int value) { step_ = static_cast<std::uint16_t>(ClampStep(value)); }

void TCustomPrismscreen::SetColor(const QColor& color)
{
    if (color == color_)
        return;
    color_ = color;
    if (!painting_)
        RequestRepaint(DeviceClientRect());
}

void TCustomPrismscreen::SetAlign(TAlign align)
{
    if (align == align_)
        return;
    align_ = align;
    if (QWidget* parent = parentWidget()) {
        if (align_ == alClient) {
            parent->installEventFilter(this);
            setGeometry(parent->rect());
        } else {
            parent->removeEventFilter(this);
        }
    }
}

bool TCustomPrismscreen::eventFilter(QObject* watched, QEvent* event)
{
    if (align_ == alClient && watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

// --- Layout and painting -----------------------------------------------------

void TCustomPrismscreen::UpdateDisplayRect()
{
    if (screenBuffer_.isNull())
        return;
    displayRect_ = ComputeDisplayRect(screenBuffer_.size(), DeviceSize(), center_);
}

FrameRect TCustomPrismscreen::FrameTargetRect() const
{
    return ::FrameTargetRect(displayRect_, DeviceSize(), stretch_, stretchFine_);
}

void TCustomPrismscreen::AutoSizeToPicture()
{
    if (!picture_.isNull() && align_ == alNone)
        resize(DeviceToLogicalRect(QRect(QPoint(), picture_.size()), PixelRatio()).size());
}

void TCustomPrismscreen::PictureChanged()
{
    if (destroying_)
        return;
    if (!picture_.isNull() && autoSize_)
        AutoSizeToPicture();
    if (OnChange)
        OnChange(this);
}

void TCustomPrismscreen::BackgroundChanged()
{
    if (bgMode_ != bmNone && !painting_)
        RequestRepaint(DeviceClientRect());
}

void TCustomPrismscreen::InvalidateFrameRect(const FrameRect& r)
{
    if (destroying_)
        return;
    FrameRect area;
    if (stretch_) {
        const FrameRect t = FrameTargetRect();
        const int dw = displayRect_.Width(), dh = displayRect_.Height();
        area = FrameRect{t.Left + MulDiv(r.Left, t.Width(), dw), t.Top + MulDiv(r.Top, t.Height(), dh),
                         t.Left + MulDiv(r.Right, t.Width(), dw), t.Top + MulDiv(r.Bottom, t.Height(), dh)};
        // Nearest-pixel scaling may round a changed pixel just across the
        // mapped edge; one more pixel on each side covers it.
        area = FrameRect{area.Left - 1, area.Top - 1, area.Right + 1, area.Bottom + 1};
    } else {
        area = r.Normalized();
        if (center_)
            area = area.Translated(displayRect_.Left, displayRect_.Top);
        area = area.Intersected(displayRect_);
    }
    const QRect q = area.Normalized().ToQRect().intersected(DeviceClientRect());
    if (!q.isEmpty())
        RequestRepaint(q);
}

void TCustomPrismscreen::RequestRepaint(const QRect& clientRect)
{
    pendingPaint_ += clientRect;
    unpainted_ += clientRect;
    update(DeviceToLogicalRect(clientRect, PixelRatio()));
}

void TCustomPrismscreen::SyncPaintBuffer(const QRegion& except)
{
    if (paintBuffer_.size() != DeviceSize())
        pendingPaint_ = QRegion(DeviceClientRect());
    const QRegion area = pendingPaint_.intersected(DeviceClientRect()).subtracted(except);
    if (area.isEmpty())
        return;
    const PaintScene scene = Scene();
    for (const QRect& r : area)
        ComposePaintBuffer(paintBuffer_, scene, FrameRect::FromQRect(r));
    pendingPaint_ -= area;
}

const QImage& TCustomPrismscreen::PaintBuffer()
{
    SyncPaintBuffer();
    return paintBuffer_;
}

namespace {

// The image a paint event draws into, when it is a plain 32-bit image whose
// pixels are the control's device pixels at `ratio` (the usual backing
// store); null otherwise. `offset` receives where the control's (0, 0) lies
// in it.
QImage* DirectSurface(QPainter& painter, qreal ratio, QPoint& offset)
{
    QPaintEngine* engine = painter.paintEngine();
    QPaintDevice* device = engine ? engine->paintDevice() : nullptr;
    if (!device || device->devType() != QInternal::Image)
        return nullptr;
    auto* image = static_cast<QImage*>(device);
    const QTransform t = painter.deviceTransform();
    const QImage::Format f = image->format();
    if (t.type() > QTransform::TxScale || !qFuzzyCompare(t.m11(), ratio) || !qFuzzyCompare(t.m22(), ratio)
        || !qFuzzyCompare(image->devicePixelRatio(), ratio)
        || (f != QImage::Format_RGB32 && f != QImage::Format_ARGB32_Premultiplied))
        return nullptr;
    offset = QPoint(qRound(t.dx()), qRound(t.dy()));
    // Only whole device pixels line up with the surface's.
    if (!qFuzzyCompare(t.dx() + 1.0, offset.x() + 1.0) || !qFuzzyCompare(t.dy() + 1.0, offset.y() + 1.0))
        return nullptr;
    return image;
}

}  // namespace

PaintScene TCustomPrismscreen::Scene() const
{
    PaintScene scene;
    scene.clientSize = DeviceSize();
    scene.color = color_;
    scene.bgPicture = &bgPicture_;
    scene.bgMode = bgMode_;
    scene.screenBuffer = &screenBuffer_;
    scene.displayRect = displayRect_;
    scene.stretch = stretch_;
    scene.stretchFine = stretchFine_;
    return scene;
}

void TCustomPrismscreen::Paint()
{
    if (isVisible() && !painting_) {
        pendingPaint_ = QRegion(DeviceClientRect());
        repaint();
        return;
    }
    pendingPaint_ = QRegion(DeviceClientRect());
    SyncPaintBuffer();
}

void TCustomPrismscreen::paintEvent(QPaintEvent* event)
{
    // Paint requests arriving during a paint or off the main thread draw
    // nothing; the next repaint shows the current state.
    if (painting_ || QThread::currentThread() != thread())
        return;
    painting_ = true;
    try {
        const PaintScene scene = Scene();
        const qreal ratio = PixelRatio();
        const QRect client = DeviceClientRect();
        const QRegion area = LogicalToDeviceRegion(event->region(), ratio).intersected(client);
        unpainted_ -= area;
        QPainter painter(this);
        // The frame goes from ScreenBuffer straight onto the surface, one pass
        // over its pixels instead of two (into PaintBuffer, then out of it);
        // PaintBuffer catches up there when it is next read. Everything else
        // (colour, background picture) is composed in PaintBuffer first.
        QPoint offset;
        QImage* surface = DirectSurface(painter, ratio, offset);
        QRegion direct = surface ? area.intersected(SceneFrameArea(scene).ToQRect()) : QRegion();
        // Only where the painter itself may draw: widgets stacked above the
        // control are cut out of its clip (in the surface's device pixels).
        const QRegion allowed = surface ? painter.paintEngine()->systemClip() : QRegion();
        if (!allowed.isEmpty())
            direct &= allowed.translated(-offset);
        const QRegion composed = area.subtracted(direct);
        if (!composed.isEmpty()) {
            if (paintBuffer_.size() != client.size())
                pendingPaint_ = QRegion(client);
            for (const QRect& r : composed.intersected(pendingPaint_))
                ComposePaintBuffer(paintBuffer_, scene, FrameRect::FromQRect(r));
            pendingPaint_ -= composed;
            // Device pixels of PaintBuffer onto as many of the surface's.
            for (const QRect& r : composed) {
                if (ratio == 1.0)
                    painter.drawImage(r.topLeft(), paintBuffer_, r);
                else
                    painter.drawImage(QRectF(QPointF(r.topLeft()) / ratio, QSizeF(r.size()) / ratio), paintBuffer_, QRectF(r));
            }
        }
        pendingPaint_ += direct;
        for (const QRect& r : direct)
            DrawSceneFrame(*surface, offset, scene, FrameRect::FromQRect(r));
    } catch (const std::exception& e) {
        DebugLog("transition", QStringLiteral("paint failed: %1").arg(QString::fromLocal8Bit(e.what())));
    }
    painting_ = false;
}

qreal TCustomPrismscreen::PixelRatio() const { return UsablePixelRatio(devicePixelRatioF()); }

QSize TCustomPrismscreen::DeviceSize() const
{
    return exactDeviceSize_.isEmpty() ? LogicalToDeviceSize(size(), PixelRatio()) : exactDeviceSize_;
}

void TCustomPrismscreen::SetDeviceSize(QSize size)
{
    if (size == exactDeviceSize_)
        return;
    exactDeviceSize_ = size;
    if (!picture_.isNull())
        UpdateDisplayRect();
    if (!painting_ && !destroying_)
        RequestRepaint(DeviceClientRect());
}

bool TCustomPrismscreen::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    // Moved to a screen of another pixel ratio: the layout and every pixel
    // are in other device pixels now.
    if (event->type() == QEvent::ScreenChangeInternal && !painting_ && !destroying_) {
        UpdateDisplayRect();
        RequestRepaint(DeviceClientRect());
    }
    return handled;
}

void TCustomPrismscreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (!picture_.isNull()) {
        UpdateDisplayRect();
        if (!screenBuffer_.isNull() && !painting_)
            RequestRepaint(DeviceClientRect());
    }
}

void TCustomPrismscreen::ClearScreen()
{
    if (inTransition_ || screenBuffer_.isNull() || QThread::currentThread() != thread())
        return;
    screenBuffer_ = QImage();
    RequestRepaint(DeviceClientRect());
}

// --- Mouse -----------------------------------------------------------------

void TCustomPrismscreen::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    if (OnMouseEnter)
        OnMouseEnter(this);
}

void TCustomPrismscreen::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    if (OnMouseLeave)
        OnMouseLeave(this);
}

void TCustomPrismscreen::mousePressEvent(QMouseEvent* event)
{
    QWidget::mousePressEvent(event);
    if (OnMouseDown)
        OnMouseDown(this, event);
}

void TCustomPrismscreen::mouseMoveEvent(QMouseEvent* event)
{
    QWidget::mouseMoveEvent(event);
    if (OnMouseMove)
        OnMouseMove(this, event);
}

void TCustomPrismscreen::mouseReleaseEvent(QMouseEvent* event)
{
    QWidget::mouseReleaseEvent(event);
    if (OnMouseUp)
        OnMouseUp(this, event);
    if (OnClick && rect().contains(event->position().toPoint()))
        OnClick(this);
}

void TCustomPrismscreen::mouseDoubleClickEvent(QMouseEvent* event)
{
    QWidget::mouseDoubleClickEvent(event);
    if (OnDblClick)
        OnDblClick(this);
}

// --- Driver ------------------------------------------------------------------

void TCustomPrismscreen::StartTransition()
{
    if (inTransition_ || picture_.isNull())
        return;
    inTransition_ = true;
    try {
        PrepareTransition();
        if (!manual_)
            RunTransition();
    } catch (...) {
        ReleaseFrames();
        inTransition_ = false;
        throw;
    }
}

void TCustomPrismscreen::PrepareTransition()
{
    // The snapshot is what is on screen. Where the current frame is shown it
    // comes from that frame itself; everywhere else from PaintBuffer, which
    // first composes whatever it does not show yet (requested but not
    // painted, since a hidden control is never painted). Whatever part of
    // the current frame's area the new frame does not cover is recomposed
    // (background) once the snapshot is taken.
    QImage shownFrame = screenBuffer_;  // a shared copy: the resize below replaces screenBuffer_
    PaintScene shown = Scene();
    shown.screenBuffer = &shownFrame;
    const FrameRect shownArea = SceneFrameArea(shown);
    // A stretched snapshot is taken from PaintBuffer alone.
    const bool fromFrame = !stretch_;
    SyncPaintBuffer(fromFrame ? QRegion(shownArea.ToQRect()) : QRegion());

    // 1. ScreenBuffer at the picture's size. It receives the snapshot below,
    // so whatever paints the control before the first step shows what was
    // there already.
    const QSize size = picture_.size();
    if (screenBuffer_.size() != size || screenBuffer_.format() != QImage::Format_RGB888) {
        screenBuffer_ = QImage(size, QImage::Format_RGB888);
        if (screenBuffer_.isNull())
            throw std::bad_alloc();
    }
    // 2.
    UpdateDisplayRect();

    // 3. The outgoing frame: what PaintBuffer shows where the picture will
    // appear. A target reaching beyond the client area takes Color there.
    const int W = size.width(), H = size.height();
    outgoingFrame_ = QImage(size, QImage::Format_RGB888);
    if (outgoingFrame_.isNull())
        throw std::bad_alloc();
    const FrameRect target = FrameTargetRect();
    const FrameRect client = FrameRect::OfSize(paintBuffer_.width(), paintBuffer_.height());
    const FrameRect inside = target.Intersected(client);
    if (fromFrame) {
        // Unscaled: client point p lands on p - target's top-left.
        if (inside != target)
            outgoingFrame_.fill(color_);
        for (const QRect& r : QRegion(inside.ToQRect()).subtracted(shownArea.ToQRect()))
            StretchCopy(outgoingFrame_, FrameRect::FromQRect(r).Translated(-target.Left, -target.Top), paintBuffer_,
                        FrameRect::FromQRect(r));
        DrawSceneFrame(outgoingFrame_, QPoint(-target.Left, -target.Top), shown, inside);
    } else if (inside == target) {
        StretchCopy(outgoingFrame_, FrameRect::OfSize(W, H), paintBuffer_, target);
    } else {
        outgoingFrame_.fill(color_);
        if (!inside.IsEmpty() && target.Width() > 0 && target.Height() > 0) {
            const auto mapX = [&](int v) { return MulDiv(v - target.Left, W, target.Width()); };
            const auto mapY = [&](int v) { return MulDiv(v - target.Top, H, target.Height()); };
            StretchCopy(outgoingFrame_, FrameRect{mapX(inside.Left), mapY(inside.Top), mapX(inside.Right), mapY(inside.Bottom)},
                        paintBuffer_, inside);
        }
    }

    // A stretched snapshot scaled to a size other than the target's is not
    // what the window shows (the old frame at its own detail): the window
    // shows the snapshot whole from the first frame on, since later frames
    // repaint only what differs from it.
    if (!fromFrame && (target.Width() != W || target.Height() != H)) {
        const QRect shownTarget = target.Normalized().ToQRect().intersected(DeviceClientRect());
        if (!shownTarget.isEmpty())
            RequestRepaint(shownTarget);
    }

    // A smaller or moved frame leaves part of the old one uncovered: it gives
    // way to the background now, on screen and in PaintBuffer alike, so no
    // remains of an old picture linger there or reach a later snapshot.
    const QRegion uncovered = QRegion(shownArea.ToQRect()).subtracted(target.Normalized().ToQRect());
    if (!uncovered.isEmpty())
        for (const QRect& r : uncovered.intersected(DeviceClientRect()))
            RequestRepaint(r);

    // 4. The incoming frame.
    incomingFrame_ = picture_.convertToFormat(QImage::Format_RGB888);
    if (incomingFrame_.isNull())
        throw std::bad_alloc();

    // ScreenBuffer shows the snapshot, which is on screen already: the first
    // frames only draw and repaint what differs from it.
    shownFrame = QImage();  // ScreenBuffer may share it; writing would copy it first
    CopyFrame(screenBuffer_, outgoingFrame_);
    OrderFramesForDirection(outgoingFrame_, incomingFrame_, reverse_);
    frameMemory_ = SnapshotMemory(style_, reverse_, W, H);

    // 5.
    SetProgress(StartProgress(reverse_));
}

void TCustomPrismscreen::SetProgress(int value)
{
    value = ClampProgress(value);
    if (!inTransition_ || value == Progress())
        return;
    // A frame with less of the new picture must repaint what the previous
    // frame changed (RenderFrame does, unless the renderer reports exactly
    // what changed).
    const bool backwards = value < Progress() && !painting_;
    progress_ = value;
    RenderFrame(backwards);
    if (!destroying_ && OnProgress)
        OnProgress(this);
}

void TCustomPrismscreen::RenderFrame(bool backwards)
{
    FrameJob job(outgoingFrame_, incomingFrame_, screenBuffer_);
    job.memory = &frameMemory_;
    job.progress = Progress();
    job.style = style_;
    job.step = step_;
    job.reverse = reverse_;
    if (OnBeforeNewFrame)
        job.onBeforeNewFrame = [this](const QImage& p, QImage& s) { OnBeforeNewFrame(this, p, s); };
    if (OnAfterNewFrame)
        job.onAfterNewFrame = [this](const QImage& p, QImage& s) { OnAfterNewFrame(this, p, s); };
    if (OnCustomDraw)
        job.onCustomDraw = [this](const QImage& p, QImage& s) { OnCustomDraw(this, p, s); };
    job.backwards = backwards;
    job.invalidate = [this](const FrameRect& r) { InvalidateFrameRect(r); };
    const FrameOutcome outcome = ::RenderFrame(job);
    progress_ = outcome.progress;
    // Each frame reaches the screen before the next step.
    if (!isVisible())
        unpainted_ = QRegion();  // showing the control paints it whole
    else if (!painting_ && !destroying_ && !unpainted_.isEmpty()) {
        const QRegion area = DeviceToLogicalRegion(unpainted_, PixelRatio());
        repaint(area);
    }
}

bool TCustomPrismscreen::AdvanceStep()
{
    SetProgress(NextStepProgress(Progress(), step_, reverse_));
    return TransitionEnded(Progress(), reverse_);
}

void TCustomPrismscreen::RunTransition()
{
    ++runToken_;
    if (threaded_) {
        auto* w = new TAnimateThread(this);
        liveWorkers_.push_back(w);
        worker_ = w;
        w->start(static_cast<QThread::Priority>(threadPriority_));
        return;
    }
    RunLoop();
}

// Steps on the calling (main) thread, processing events while it waits, so
// timers, input and paints are handled during the transition. A handler may
// stop the transition, switch to manual mode or even start a new transition
// from inside; the loop then returns at once.
void TCustomPrismscreen::RunLoop()
{
    const unsigned token = runToken_;
    // Event handlers run inside this loop; one of them may even delete the
    // control.
    const QPointer<TCustomPrismscreen> alive(this);
    const auto current = [&] { return alive && token == runToken_ && inTransition_ && !manual_ && !stopping_; };
    QTimer wake;
    wake.setSingleShot(true);
    wake.setTimerType(Qt::PreciseTimer);
    bool ended = false;
    do {
        const std::uint32_t t0 = TickCount();
        ended = AdvanceStep();
        if (!ended) {
            for (;;) {
                const std::uint32_t elapsed = TickCount() - t0;
                if (elapsed > delay_.load() || !current())
                    break;
                wake.start(int(delay_.load() - elapsed) + 1);
                QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
                if (!alive)
                    return;
            }
        }
    } while (!ended && current());
    if (!alive)
        return;
    if (ended && token == runToken_ && inTransition_ && !manual_)
        FinishTransition();
}

bool TCustomPrismscreen::WorkerStep(TAnimateThread* worker)
{
    if (destroying_ || worker != worker_ || worker->EndRequested() || !inTransition_)
        return true;
    // A failure in a step ends the worker; the transition then finishes as on
    // a normal end.
    inWorkerStep_ = true;
    bool ended = true;
    try {
        ended = AdvanceStep();
    } catch (const std::exception& e) {
        DebugLog("transition", QStringLiteral("transition step failed: %1").arg(QString::fromLocal8Bit(e.what())));
    } catch (...) {
        DebugLog("transition", QStringLiteral("transition step failed"));
    }
    inWorkerStep_ = false;
    return ended;
}

void TCustomPrismscreen::ServeWorkerSteps()
{
    // A step may start a new transition, which adds a worker.
    const std::vector<TAnimateThread*> workers = liveWorkers_;
    for (TAnimateThread* worker : workers)
        worker->ServePendingStep();
}

void TCustomPrismscreen::WorkerFinished(TAnimateThread* worker)
{
    const auto it = std::find(liveWorkers_.begin(), liveWorkers_.end(), worker);
    if (it == liveWorkers_.end())
        return;
    liveWorkers_.erase(it);
    worker->Join();
    // This runs inside the worker's own posted call: it goes once that
    // call has returned.
    worker->deleteLater();
    if (worker == worker_)
        FinishTransition();
}

void TCustomPrismscreen::FinishTransition()
{
    worker_ = nullptr;
    if (!stopping_ && manual_)
        return;  // stays prepared for the application to drive
    inTransition_ = false;
    ReleaseFrames();
    if (!destroying_ && !stopping_ && OnComplete)
        OnComplete(this);
}

void TCustomPrismscreen::ReleaseFrames()
{
    incomingFrame_ = QImage();
    outgoingFrame_ = QImage();
}

// Stopping is a plain call: it waits for the worker itself and runs no
// events meanwhile. Whatever else is queued (a screen change, input, a
// timer) runs after it has returned, never in the middle of its caller.
void TCustomPrismscreen::StopTransition()
{
    if (!inTransition_ || stopping_)
        return;
    stopping_ = true;
    try {
        TAnimateThread* w = worker_;
        if (w)
            w->RequestEnd();
        // From inside one of the worker's own steps the worker waits for this
        // very step: it is left to end on its own, after the step returns.
        if (w && !inWorkerStep_) {
            w->Join();
            std::erase(liveWorkers_, w);
            delete w;
        }
        FinishTransition();
    } catch (...) {
        stopping_ = false;
        throw;
    }
    stopping_ = false;
}

void TCustomPrismscreen::SetManual(bool value)
{
    if (value == manual_)
        return;
    manual_ = value;
    if (!inTransition_) {
        progress_ = StartProgress(reverse_);
        return;
    }
    if (value) {
        // The stepping ends at its next check; the transition stays prepared.
        if (worker_)
            worker_->RequestEnd();
        return;
    }
    try {
        RunTransition();
    } catch (const std::exception& e) {
        DebugLog("transition", QStringLiteral("resuming the transition failed: %1").arg(QString::fromLocal8Bit(e.what())));
        ReleaseFrames();
        inTransition_ = false;
    }
}

// --- TPrismscreen ------------------------------------------------------------

void TPrismscreen::ReadPictureFile(QImage& target, const QString& path) const
{
    ::ReadPictureFile(target, path, Color());
}
