// The transition driver of the display control: preparing a transition
// from what is on screen, rendering the frame for each progress value, and
// stepping through them, paced by a worker thread or by a loop on the
// calling thread, until the end, a stop or manual mode.
#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <new>

#include "platform/debug_log.h"
#include "transition/animate_thread.h"
#include "transition/device_pixels.h"
#include "transition/driver_frames.h"
#include "transition/frame_renderer.h"
#include "transition/mul_div.h"
#include "transition/prismscreen.h"
#include "transition/stretch_copy.h"
#include "transition/transition_steps.h"

namespace imagesaver::transition {

void TCustomPrismscreen::StartTransition()
{
    if (inTransition_ || picture_.isNull())
        return;
    inTransition_ = true;
    try {
        PrepareTransition();
        if (!pacing_.manual)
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
    // comes from that frame itself; everywhere else from the background:
    // the plain colour, or PaintBuffer, which first composes whatever it does
    // not show yet (requested but not painted, since a hidden control is
    // never painted). Whatever part of the current frame's area the new
    // frame does not cover is recomposed (background) once the snapshot is
    // taken.
    QImage shownFrame = screenBuffer_;  // a shared copy: ScreenBuffer is replaced below
    PaintScene shown = Scene();
    shown.screenBuffer = &shownFrame;
    const FrameRect shownArea = SceneFrameArea(shown);
    // A stretched snapshot is taken from PaintBuffer alone.
    const bool fromFrame = !stretch_;
    const bool plain = PlainBackground();
    if (!fromFrame || !plain)
        SyncPaintBuffer(fromFrame ? QRegion(shownArea.ToQRect()) : QRegion());

    // Where the new frame will lie in the client area.
    const QSize size = picture_.size();
    displayRect_ = ComputeDisplayRect(size, DeviceSize(), center_);
    const int W = size.width(), H = size.height();
    const FrameRect target = FrameTargetRect();
    const FrameRect client = FrameRect::OfSize(DeviceSize().width(), DeviceSize().height());
    const FrameRect inside = target.Intersected(client);

    // The outgoing frame: what the screen shows where the picture will
    // appear. A target reaching beyond the client area takes Color there.
    // When the frame on screen lies exactly there, it is the snapshot itself,
    // taken over without a copy. Otherwise it is composed at 24 bits, as the
    // pictures it usually is are: it is only read (into ScreenBuffer and by
    // the styles), never painted, and a quarter less memory lives beside the
    // 32-bit frame at the peak of the first transition, whose snapshot is
    // the plain background.
    if (fromFrame && shownFrame.size() == size && shownArea == target && inside == target) {
        outgoingFrame_ = shownFrame;
    } else {
        outgoingFrame_ = QImage(size, QImage::Format_RGB888);
        if (outgoingFrame_.isNull())
            throw std::bad_alloc();
        if (fromFrame) {
            // Unscaled: client point p lands on p - target's top-left.
            if (inside != target)
                outgoingFrame_.fill(color_);
            for (const QRect& r : QRegion(inside.ToQRect()).subtracted(shownArea.ToQRect())) {
                const FrameRect at = FrameRect::FromQRect(r).Translated(-target.Left, -target.Top);
                if (plain)
                    FillFrameRect(outgoingFrame_, at, color_);
                else
                    StretchCopy(outgoingFrame_, at, paintBuffer_, FrameRect::FromQRect(r));
            }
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
    }
    shownFrame = QImage();

    // ScreenBuffer at the picture's size, in the 32-bit format the screen
    // takes, so that painting a frame is a plain copy. It starts as the
    // snapshot, which is on screen already: the first frames only draw and
    // repaint what differs from it.
    // Drawn in the window's buffer instead, the frames need no image of
    // their own: ScreenBuffer holds the snapshot for its size and place.
    if (fromFrame && inside == target && StartInWindowBuffer(target.ToQRect())) {
        screenBuffer_ = outgoingFrame_;
    } else {
        screenBuffer_ = QImage(size, QImage::Format_RGB32);
        if (screenBuffer_.isNull())
            throw std::bad_alloc();
        CopyFrame(screenBuffer_, outgoingFrame_);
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

    // The incoming frame: the picture itself (shared, not copied) when it is
    // in a frame format without alpha, else converted.
    const QImage::Format f = picture_.format();
    incomingFrame_ = f == QImage::Format_RGB888 || f == QImage::Format_RGB32 ? picture_
                                                                          : picture_.convertToFormat(QImage::Format_RGB888);
    if (incomingFrame_.isNull())
        throw std::bad_alloc();

    OrderFramesForDirection(outgoingFrame_, incomingFrame_, reverse_);
    frameMemory_ = SnapshotMemory(style_, reverse_, W, H);

    // The first frame, at the start of the transition's direction.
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
    if (inWindowBuffer_ && !DrawFrameInWindowBuffer(backwards)) {
        LeaveWindowBuffer("the window's buffer no longer takes the frames");
        RequestRepaint(FrameTargetRect().ToQRect().intersected(DeviceClientRect()));
    }
    if (!inWindowBuffer_)
        RenderFrameInScreenBuffer(backwards);
    // Each frame reaches the screen before the next step, with whatever else
    // was asked for (the background where an old frame reached beyond it).
    if (!isVisible())
        unpainted_ = QRegion();  // showing the control paints it whole
    else if (!painting_ && !destroying_ && !unpainted_.isEmpty()) {
        const QRegion area = DeviceToLogicalRegion(unpainted_, PixelRatio());
        repaint(area);
    }
}

FrameJob TCustomPrismscreen::CurrentFrameJob(QImage& screen, FrameMemory* memory) const
{
    FrameJob job(outgoingFrame_, incomingFrame_, screen);
    job.memory = memory;
    job.progress = Progress();
    job.style = style_;
    job.step = step_;
    job.reverse = reverse_;
    return job;
}

void TCustomPrismscreen::RenderFrameInScreenBuffer(bool backwards)
{
    FrameJob job = CurrentFrameJob(screenBuffer_, &frameMemory_);
    if (OnBeforeNewFrame)
        job.onBeforeNewFrame = [this](const QImage& p, QImage& s) { OnBeforeNewFrame(this, p, s); };
    if (OnAfterNewFrame)
        job.onAfterNewFrame = [this](const QImage& p, QImage& s) { OnAfterNewFrame(this, p, s); };
    if (OnCustomDraw)
        job.onCustomDraw = [this](const QImage& p, QImage& s) { OnCustomDraw(this, p, s); };
    job.backwards = backwards;
    job.invalidate = [this](const FrameRect& r) { InvalidateFrameRect(r); };
    const FrameOutcome outcome = transition::RenderFrame(job);
    progress_ = outcome.progress;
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
        auto* w = new TAnimateThread(this, pacing_);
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
    const auto current = [&] {
        return alive && token == runToken_ && inTransition_ && !pacing_.manual && !pacing_.stopping;
    };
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
                if (elapsed > pacing_.delay.load() || !current())
                    break;
                wake.start(int(pacing_.delay.load() - elapsed) + 1);
                QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
                if (!alive)
                    return;
            }
        }
    } while (!ended && current());
    if (!alive)
        return;
    if (ended && token == runToken_ && inTransition_ && !pacing_.manual)
        FinishTransition();
}

bool TCustomPrismscreen::RunWorkerStep(TAnimateThread* worker)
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
        platform::DebugLog("transition", QStringLiteral("transition step failed: %1").arg(QString::fromLocal8Bit(e.what())));
    } catch (...) {
        platform::DebugLog("transition", QStringLiteral("transition step failed"));
    }
    inWorkerStep_ = false;
    return ended;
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
    if (!pacing_.stopping && pacing_.manual)
        return;  // stays prepared for the application to drive
    inTransition_ = false;
    // A transition that reached its end without handlers drawing on its
    // frames shows its end picture exactly: the frame then shares that
    // picture's pixels instead of holding a copy of its own. Painted from
    // now on only when the window is exposed, it is converted there; the
    // next transition's snapshot takes it over as it is.
    const bool handlers = OnBeforeNewFrame || OnAfterNewFrame || (style_ == 0 && OnCustomDraw);
    const bool ended = !handlers && TransitionEnded(Progress(), reverse_);
    // Drawn in the window's buffer, the frame becomes an image of its own
    // again: the end picture itself, or a stopped frame drawn again whole.
    if (ended && (!pacing_.stopping || inWindowBuffer_)) {
        const QImage& end = Progress() >= 100 ? incomingFrame_ : outgoingFrame_;
        if (end.size() == screenBuffer_.size())
            screenBuffer_ = end;
    } else if (inWindowBuffer_) {
        try {
            screenBuffer_ = RedrawnFrame();
        } catch (const std::exception& e) {
            platform::DebugLog("transition", QStringLiteral("keeping the stopped frame failed: %1").arg(QString::fromLocal8Bit(e.what())));
            RequestRepaint(DeviceClientRect());  // the snapshot, rather than a frame that is not there
        }
    }
    ReleaseFrames();
    if (!destroying_ && !pacing_.stopping && OnComplete)
        OnComplete(this);
}

void TCustomPrismscreen::ReleaseFrames()
{
    inWindowBuffer_ = false;
    underWidgets_.Clear();
    readCopy_ = QImage();
    incomingFrame_ = QImage();
    outgoingFrame_ = QImage();
}

// Stopping is a plain call: it waits for the worker itself and runs no
// events meanwhile. Whatever else is queued (a screen change, input, a
// timer) runs after it has returned, never in the middle of its caller.
void TCustomPrismscreen::StopTransition()
{
    if (!inTransition_ || pacing_.stopping)
        return;
    pacing_.stopping = true;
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
        pacing_.stopping = false;
        throw;
    }
    pacing_.stopping = false;
}

void TCustomPrismscreen::SetManual(bool value)
{
    if (value == pacing_.manual)
        return;
    pacing_.manual = value;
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
        platform::DebugLog("transition", QStringLiteral("resuming the transition failed: %1").arg(QString::fromLocal8Bit(e.what())));
        ReleaseFrames();
        inTransition_ = false;
    }
}

}  // namespace imagesaver::transition
