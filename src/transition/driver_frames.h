#pragma once
#include <QImage>
#include <functional>

#include "transition/frame_renderer.h"

namespace imagesaver::transition {

// The memory of a screen that shows a transition's snapshot, the state every
// transition starts from: outside the revealed area the screen shows the
// outgoing frame, and a reversed transition, whose snapshot plays the
// incoming picture, starts with all of it revealed.
FrameMemory SnapshotMemory(int style, bool reverse, int width, int height);

// One frame the driver rendered.
struct DriverFrame {
    int progress = 0;
    bool backwards = false;  // the progress went down to it
    FrameOutcome outcome;
};

// The frames of a chain of transitions as the display control's driver
// renders them, without a widget or event loop: each transition starts from
// what the screen shows, the progress carries over from one transition to the
// next (so a forward transition after a forward one renders its frame at 0,
// one after a reversed one does not), and every frame goes through the frame
// memory, as on screen. Built `fromScratch`, the same frames are rendered
// without memory: a reference, and what the frames tool shows by default.
class DriverFrames {
public:
    // A screen showing `shown` at `progress` (a new control is at 0).
    explicit DriverFrames(QImage shown, bool fromScratch = false, int progress = 0);

    // Runs a whole transition to `picture` (the screen's size): the start
    // frame when the progress is not there yet, then one step at a time.
    // `onFrame` runs after each frame, with Screen() showing it.
    void Run(const QImage& picture, int style, int step, bool reverse,
             const std::function<void(const DriverFrame&)>& onFrame = {});

    const QImage& Screen() const { return screen_; }
    // The frame on screen drawn again whole from the transition's frames
    // (RedrawShownFrame): what a screen whose earlier frames were lost shows.
    QImage Redrawn() const;
    int Progress() const { return progress_; }

private:
    void SetProgress(int value, const std::function<void(const DriverFrame&)>& onFrame);

    QImage screen_;
    QImage outgoing_;
    QImage incoming_;
    FrameMemory memory_;
    bool fromScratch_;
    int progress_;
    int style_ = 0;
    int step_ = 4;
    bool reverse_ = false;
};

}  // namespace imagesaver::transition
