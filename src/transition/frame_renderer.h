#pragma once
#include <QImage>
#include <functional>
#include <vector>

#include "transition/frame_rect.h"

// Building one frame of a transition: the outgoing frame is laid down, then
// part of the incoming picture over it according to the style. This layer
// works on plain RGB888 frames and needs no widget, event loop or display;
// the display control and the frames tool both call it.

// A handler that may draw on the frame being built (`screen`); `picture` is
// the incoming frame.
using FrameDrawHandler = std::function<void(const QImage& picture, QImage& screen)>;

struct FrameJob {
    FrameJob(const QImage& outgoingFrame, const QImage& incomingFrame, QImage& screenBuffer)
        : outgoing(outgoingFrame), incoming(incomingFrame), screen(screenBuffer)
    {
    }

    const QImage& outgoing;  // start of the transition, W x H
    const QImage& incoming;  // end of the transition, W x H
    QImage& screen;          // the frame being built, W x H, overwritten
    int progress = 0;        // 0..100
    int style = 0;           // 0..127; anything else leaves the outgoing frame
    int step = 4;            // percent per step (sets the snap distance)
    bool reverse = false;

    FrameDrawHandler onBeforeNewFrame;  // after the outgoing frame is down
    FrameDrawHandler onAfterNewFrame;   // after the frame is finished
    FrameDrawHandler onCustomDraw;      // style 0 draws through it when set
    // Told each area of `screen` that changed, as soon as it is drawn.
    std::function<void(const FrameRect&)> invalidate;
};

struct FrameOutcome {
    // The progress after the frame: style 0 without a custom-draw handler is a
    // cut and jumps to the end of the transition's direction.
    int progress = 0;
    // The areas that changed, in the order they were drawn.
    std::vector<FrameRect> invalidated;
};

FrameOutcome RenderFrame(const FrameJob& job);

// Stretch-copies `strip` of `source` into `band` of `target` reflected along
// the chosen axes, as if the picture were folded over at the band's edge. The
// band's edges on a mirrored axis are turned round and moved one pixel
// outward, so the reflection covers the band and one pixel on either side.
// Returns the area drawn.
FrameRect MirrorCopy(QImage& target, const FrameRect& band, const QImage& source, const FrameRect& strip,
                     bool mirrorHorizontally, bool mirrorVertically);
