#pragma once
#include <QColor>
#include <QImage>
#include <QRegion>
#include <QWidget>
#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "transition/animation_owner.h"
#include "transition/frame_rect.h"
#include "transition/frame_renderer.h"
#include "transition/frame_under_widgets.h"
#include "transition/paint_composer.h"
#include "transition/window_buffer.h"
#include "picture/picture_reading.h"

namespace imagesaver::transition {

// The drawing control on which the show is seen. It holds the current frame
// (ScreenBuffer), lays it out over a background, receives the next picture
// already composed (TPictureComposer, src/picture) and animates the change
// from what is on screen to that picture through one of the numbered
// transition styles.
//
// Every pixel of the control is painted off screen (the frame straight from
// ScreenBuffer, the plain colour straight onto the surface, a background
// picture through an off-screen PaintBuffer), so it never flickers; what is
// on screen is also what the next transition starts from.
// Where it can, a transition draws each frame straight into the window's
// buffer (window_buffer.h) instead of a frame of its own: over a plain
// background, unstretched, without frame handlers, in a buffer that
// qualifies. Widgets over the picture that Qt paints over what lies beneath
// them (an information panel, a paused mark) are painted again over each
// frame where it changed, in the same buffer before it is sent. Whatever
// breaks one of these during the transition (an opaque widget shown over it,
// a resize, a new buffer) makes the control draw the frame on screen again
// as a frame of its own and go on as usual.
// Frames and buffers are in the device pixels of the control's screen (its
// logical size times the screen's device pixel ratio), so on a HiDPI monitor
// a picture composed for DeviceSize is shown pixel for pixel; only what the
// control says to Qt (update and paint regions) is in logical units.
// A transition is paced by a worker thread (TAnimateThread) that only keeps
// time and runs each step on the main thread, or, with Threaded off, by a loop
// inside StartTransition that keeps processing events between steps.

using TShowStyle = int;  // 0..127

enum TThreadPriority : std::uint8_t {
    tpIdle,
    tpLowest,
    tpLower,
    tpNormal,
    tpHigher,
    tpHighest,
    tpTimeCritical,
};

// alClient makes the control follow its parent's client area; AutoSize only
// acts on a control that is not aligned.
enum TAlign : std::uint8_t { alNone, alClient };

class TCustomPrismscreen;
class TAnimateThread;

// An event with only its sender, named as the Delphi event type it stands for.
using TNotifyEvent = std::function<void(TCustomPrismscreen* sender)>;
// Picture is the incoming frame, Screen the frame being built.
using TCustomDrawEvent = std::function<void(TCustomPrismscreen* sender, const QImage& picture, QImage& screen)>;

// The control itself. Its name and TPrismscreen's are the component's own,
// which the show is written against; as in Delphi's class library, "T" marks
// a type and "Custom" the base that implements what its descendant publishes.
class TCustomPrismscreen : public QWidget, private TAnimationOwner {
    Q_OBJECT
public:
    explicit TCustomPrismscreen(QWidget* owner = nullptr);
    ~TCustomPrismscreen() override;

    // --- Properties -------------------------------------------------------
    // The next picture, the transition's target. Assigning copies; a null
    // image clears it. Every change runs PictureChanged.
    const QImage& Picture() const { return picture_; }
    void SetPicture(const QImage& picture);
    // Painted behind the frame according to BgMode.
    const QImage& BgPicture() const { return bgPicture_; }
    void SetBgPicture(const QImage& picture);
    TBackgroundMode BgMode() const { return bgMode_; }
    void SetBgMode(TBackgroundMode mode);
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool value);
    bool Center() const { return center_; }
    void SetCenter(bool value);
    bool Stretch() const { return stretch_; }
    void SetStretch(bool value);
    bool StretchFine() const { return stretchFine_; }
    void SetStretchFine(bool value);
    bool Threaded() const { return threaded_; }
    void SetThreaded(bool value) { threaded_ = value; }
    TThreadPriority ThreadPriority() const { return threadPriority_; }
    void SetThreadPriority(TThreadPriority value) { threadPriority_ = value; }
    bool Manual() const { return pacing_.manual; }
    void SetManual(bool value);
    bool Reverse() const { return reverse_; }
    void SetReverse(bool value) { reverse_ = value; }
    TShowStyle Style() const { return style_; }
    void SetStyle(TShowStyle value) { style_ = value; }
    std::uint16_t Step() const { return step_; }
    void SetStep(int value);  // 0 is stored as 1, values above 100 as 100
    std::uint16_t Delay() const { return pacing_.delay; }
    void SetDelay(std::uint16_t value) { pacing_.delay = value; }
    // The colour of everything the control fills: background, padding, the
    // areas a picture does not cover.
    QColor Color() const { return color_; }
    void SetColor(const QColor& color);
    TAlign Align() const { return align_; }
    void SetAlign(TAlign align);

    // --- Events (one handler each, sender first) ---------------------------
    TNotifyEvent OnChange;      // after every change of Picture
    TNotifyEvent OnProgress;    // after each frame rendered for a new Progress
    TNotifyEvent OnComplete;    // when a transition reaches its end
    TCustomDrawEvent OnCustomDraw;      // style 0 draws through it when set
    TCustomDrawEvent OnBeforeNewFrame;  // Screen holds the outgoing frame
    TCustomDrawEvent OnAfterNewFrame;   // Screen holds the finished frame

    // --- Transition driver ------------------------------------------------
    // Animates from what is on screen to Picture. Ignored without a picture
    // or during a transition. Returns at once when Threaded or Manual, else
    // after the whole transition. Throws when the transition cannot be
    // prepared (the control is then idle again).
    void StartTransition();
    // Ends a running transition without OnComplete, leaving the frame shown.
    // Returns when the worker thread has ended; runs no events meanwhile.
    void StopTransition();
    // Renders the frame for `value` (capped to 0..100) during a transition.
    void SetProgress(int value);
    int Progress() const { return progress_.load(std::memory_order_relaxed); }
    bool InTransition() const { return inTransition_; }

    // --- Display ----------------------------------------------------------
    // The client area in device pixels: what pictures are composed for.
    QSize DeviceSize() const;
    // Where the platform knows the client area's device size exactly (a
    // window covering a monitor at a fractional scale, whose logical size,
    // a whole number of units, cannot say it): that size. Empty: the logical
    // size times the pixel ratio.
    void SetDeviceSize(QSize size);
    // Discards the shown frame: the next paint shows only the background and
    // the next transition starts from it. Does nothing during a transition.
    void ClearScreen();
    // Shows `frame` in place of the shown frame at once, without a transition,
    // and makes it the picture: a picture changed in place, such as a caption
    // that goes after its first seconds. Only a frame of the shown frame's
    // size, and not during a transition; false when it was not shown.
    bool ReplaceShownFrame(const QImage& frame);
    // Shows `frame` (24- or 32-bit, of the shown frame's size) in place of
    // the shown frame at once, leaving Picture as it is: one frame of a
    // picture moving while it is held. The control keeps a shared copy, so a
    // caller that draws its frames in turn into two buffers reuses them
    // without copying. False when it was not shown (during a transition).
    bool ShowMovingFrame(const QImage& frame);
    // During a transition drawn in the window's buffer, a copy of the frame
    // on screen, drawn again at each call.
    const QImage& ScreenBuffer();
    // The composition of the whole client area, brought up to date with what
    // is on screen.
    const QImage& PaintBuffer();
    // Where ScreenBuffer lies in the client area (device pixels).
    FrameRect DisplayRect() const { return displayRect_; }
    // Where ScreenBuffer appears in the client area (device pixels).
    FrameRect FrameTargetRect() const;
    void UpdateDisplayRect();
    void AutoSizeToPicture();
    // Schedules a repaint of `r` given in ScreenBuffer coordinates.
    void InvalidateFrameRect(const FrameRect& r);
    // Composes the whole client area into PaintBuffer and copies it to the
    // control's surface.
    void Paint();
    // Whether the running transition draws its frames straight into the
    // window's buffer.
    bool DrawsInWindowBuffer() const { return inWindowBuffer_; }

protected:
    // Runs whenever Picture changes: auto-size, then OnChange.
    virtual void PictureChanged();
    void BackgroundChanged();

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void PrepareTransition();
    void RunTransition();
    void RunLoop();
    // One step of the driver; true when the transition has reached its end.
    bool AdvanceStep();
    void FinishTransition();
    // `backwards`: the progress went down, so the whole frame may change.
    void RenderFrame(bool backwards);
    // A frame job at the current progress, drawing on `screen`.
    FrameJob CurrentFrameJob(QImage& screen, FrameMemory* memory) const;
    // The frame drawn in ScreenBuffer and painted from there.
    void RenderFrameInScreenBuffer(bool backwards);
    void ReleaseFrames();
    // Whether the frames can go on being drawn straight into the window's
    // buffer (everything but the buffer itself, which only a drawing sees).
    bool WindowBufferUsable() const;
    // The widgets stacked above the frame drawn in the window's buffer, and
    // whether each of them can be painted again over it there.
    std::vector<QWidget*> WidgetsOverFrame() const;
    bool WidgetsOverFramePaintable(const std::vector<QWidget*>& widgets) const;
    // Where `widgets` lie over that frame (client area).
    QRect AreaUnderWidgets(const std::vector<QWidget*>& widgets) const;
    // Within a paint of the window, before the widgets above are painted:
    // the frame's own pixels go back under them in `surface`.
    void RestoreFrameUnderWidgets(QImage& surface, QPoint offset, const QRegion& area);
    // Whether a transition whose frame goes to `target` (client area) can
    // draw in the window's buffer, which then shows its snapshot.
    bool StartInWindowBuffer(const QRect& target);
    // Draws the frame at the current progress in the window's buffer and
    // sends what changed; false when the buffer cannot take it.
    bool DrawFrameInWindowBuffer(bool backwards);
    // The transition goes on with a frame of its own, which starts as the
    // frame on screen.
    void LeaveWindowBuffer(const char* why);
    // The frame on screen at the current progress, drawn again whole.
    QImage RedrawnFrame() const;
    // What the worker pacing a transition asks of the control.
    bool RunWorkerStep(TAnimateThread* worker) override;
    // Runs from the worker's own posted call.
    void WorkerFinished(TAnimateThread* worker) override;
    // The device pixel ratio everything is composed at.
    qreal PixelRatio() const;
    QRect DeviceClientRect() const { return QRect(QPoint(), DeviceSize()); }
    // `clientRect` in device pixels.
    void RequestRepaint(const QRect& clientRect);
    // Composes into PaintBuffer every area it does not show yet, but those
    // in `except`.
    void SyncPaintBuffer(const QRegion& except = QRegion());
    // No background picture shows: everything but the frame is Color, drawn
    // straight where it goes without PaintBuffer.
    bool PlainBackground() const { return bgPicture_.isNull() || bgMode_ == bmNone; }
    PaintScene Scene() const;

    QImage picture_;
    QImage bgPicture_;
    TBackgroundMode bgMode_ = bmTiled;
    bool autoSize_ = true;
    bool center_ = false;
    bool stretch_ = false;
    bool stretchFine_ = false;
    bool threaded_ = true;
    TThreadPriority threadPriority_ = tpNormal;
    // Manual, stopping and Delay, read by the worker between steps, written
    // on the main thread only.
    TPacing pacing_;
    std::atomic<int> progress_{0};
    bool reverse_ = false;
    TShowStyle style_ = 101;
    std::uint16_t step_ = 4;
    QColor color_ = Qt::black;
    TAlign align_ = alNone;
    QSize exactDeviceSize_;  // empty unless SetDeviceSize gave one

    // The current frame: 32-bit during a transition; after one that ended on
    // its picture, that picture itself (shared).
    QImage screenBuffer_;
    // 32-bit, composition of the client area in device pixels; only made
    // when something needs it (a background picture, a stretched snapshot,
    // a paint that cannot draw straight onto its surface).
    QImage paintBuffer_;
    // A transition that draws in the window's buffer: ScreenBuffer then
    // only stands for the frame's size and place (it holds the snapshot).
    bool inWindowBuffer_ = false;
    // The window buffer the control last painted in or drew a frame in.
    WindowBufferKey windowBuffer_;
    // Where the frame lies in the client area while drawn in the buffer.
    QRect windowBufferArea_;
    // The frame's own pixels under the widgets above it meanwhile.
    FrameUnderWidgets underWidgets_;
    QImage readCopy_;  // what ScreenBuffer gave during such a transition
    QImage outgoingFrame_;  // present only during a transition
    QImage incomingFrame_;
    FrameMemory frameMemory_;  // what the last frame of the transition left
    FrameRect displayRect_;
    // Both in device pixels.
    QRegion pendingPaint_;  // where PaintBuffer may not show the current state
    QRegion unpainted_;     // requested but not yet painted

    bool inTransition_ = false;
    bool painting_ = false;
    bool destroying_ = false;
    bool inWorkerStep_ = false;
    unsigned runToken_ = 0;  // changes whenever stepping (re)starts
    TAnimateThread* worker_ = nullptr;              // the current worker
    std::vector<TAnimateThread*> liveWorkers_;      // every worker not yet ended
};

// The class the show creates: the control and the reading of picture files.
class TPrismscreen : public TCustomPrismscreen {
    Q_OBJECT
public:
    using TCustomPrismscreen::TCustomPrismscreen;

    // Reads the file at `path` by its extension and content (formats other
    // than JPEG, GIF and BMP flattened over Color), or says why not.
    picture::TReadResult ReadPictureFile(const QString& path) const;
};

}  // namespace imagesaver::transition
