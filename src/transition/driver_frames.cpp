/*
 * Renders a chain of transitions the way the control's driver does. Run sets up one transition
 * from what the screen shows and starts a snapshot memory, then SetProgress renders each step onto
 * screen_ through RenderFrame. Redrawn draws the shown frame again without changing any state.
 */
#include "transition/driver_frames.h"

#include "transition/transition_steps.h"

namespace imagesaver::transition {

FrameMemory SnapshotMemory(int style, bool reverse, int width, int height)
{
    FrameMemory memory;
    memory.known = true;
    memory.style = style;
    memory.incomingInside = true;
    if (reverse)
        memory.revealed = Region::Rect(0, 0, width, height);
    return memory;
}

// The screen is kept as RGB888, the format the frame renderer works on.
DriverFrames::DriverFrames(QImage shown, bool fromScratch, int progress)
    : screen_(shown.convertToFormat(QImage::Format_RGB888)), fromScratch_(fromScratch), progress_(progress)
{
}

void DriverFrames::Run(const QImage& picture, int style, int step, bool reverse,
                       const std::function<void(const DriverFrame&)>& onFrame)
{
    style_ = style;
    step_ = ClampStep(step);
    reverse_ = reverse;
    // The outgoing frame is what the screen shows now, so each transition starts where the
    // previous one ended.
    outgoing_ = screen_.copy();
    incoming_ = picture.convertToFormat(QImage::Format_RGB888);
    OrderFramesForDirection(outgoing_, incoming_, reverse_);
    memory_ = SnapshotMemory(style_, reverse_, screen_.width(), screen_.height());
    // SetProgress skips a value equal to the current progress, so no start frame is rendered when
    // the screen is already there.
    SetProgress(StartProgress(reverse_), onFrame);
    while (!TransitionEnded(progress_, reverse_))
        SetProgress(NextStepProgress(progress_, step_, reverse_), onFrame);
}

QImage DriverFrames::Redrawn() const
{
    QImage redrawn(screen_.size(), QImage::Format_RGB888);
    if (outgoing_.isNull())  // no transition yet: the screen it was made with
        return screen_.copy();
    FrameJob job(outgoing_, incoming_, redrawn);
    // RedrawShownFrame only reads the memory and leaves it as it is, so this const_cast does not
    // change memory_.
    job.memory = fromScratch_ ? nullptr : const_cast<FrameMemory*>(&memory_);
    job.progress = progress_;
    job.style = style_;
    job.step = step_;
    job.reverse = reverse_;
    RedrawShownFrame(job);
    return redrawn;
}

void DriverFrames::SetProgress(int value, const std::function<void(const DriverFrame&)>& onFrame)
{
    value = ClampProgress(value);
    if (value == progress_)
        return;
    DriverFrame frame;
    frame.backwards = value < progress_;
    FrameJob job(outgoing_, incoming_, screen_);
    job.memory = fromScratch_ ? nullptr : &memory_;
    job.progress = value;
    job.style = style_;
    job.step = step_;
    job.reverse = reverse_;
    job.backwards = frame.backwards;
    frame.outcome = RenderFrame(job);
    // The progress comes from the outcome rather than `value`, because a cut jumps to its end;
    // that jump ends Run's loop.
    progress_ = frame.outcome.progress;
    frame.progress = progress_;
    if (onFrame)
        onFrame(frame);
}

}  // namespace imagesaver::transition
