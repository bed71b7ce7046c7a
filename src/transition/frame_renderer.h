#pragma once
#include <QImage>
#include <functional>
#include <vector>

#include "transition/frame_rect.h"
#include "transition/region.h"

namespace imagesaver::transition {

// Building one frame of a transition: the outgoing frame is laid down, then
// part of the incoming picture over it according to the style. This layer
// works on plain RGB888 frames and needs no widget, event loop or display;
// the display control and the frames tool both call it.

// A handler that may draw on the frame being built (`screen`); `picture` is
// the incoming frame.
using FrameDrawHandler = std::function<void(const QImage& picture, QImage& screen)>;

// What the last frame left on the screen, kept by the caller between the
// frames of one transition. When the frame shows the outgoing picture outside
// one region and the incoming one inside it, as region styles and the plain
// wipes do, the next such frame only redraws where that region changed. The
// other rectangle styles draw their copies again but put the outgoing
// picture back only where the previous copies reached and the new ones do
// not. Either way the frame reports just the area that changed. A new
// transition starts with a fresh memory; anything else that draws on the
// screen must forget it.
struct FrameMemory {
    bool known = false;  // the screen shows the outgoing picture outside `revealed`
    int style = -1;
    bool incomingInside = false;  // and inside it the incoming one, unmoved
    Region revealed;              // within the picture
};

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
    // The progress went down since the previous frame: unless the frame
    // reports exactly what changed, the whole frame counts as changed.
    bool backwards = false;

    FrameDrawHandler onBeforeNewFrame;  // after the outgoing frame is down
    FrameDrawHandler onAfterNewFrame;   // after the frame is finished
    FrameDrawHandler onCustomDraw;      // style 0 draws through it when set
    // Told each area of `screen` that changed, as soon as it is drawn.
    std::function<void(const FrameRect&)> invalidate;
    // Null: every frame is built from scratch.
    FrameMemory* memory = nullptr;
};

struct FrameOutcome {
    // The progress after the frame: style 0 without a custom-draw handler is a
    // cut and jumps to the end of the transition's direction.
    int progress = 0;
    // The areas that changed, in the order they were drawn.
    std::vector<FrameRect> invalidated;
    // True when `invalidated` covers every pixel that differs from the
    // previous frame, whichever way the progress moved; otherwise it covers
    // what this frame drew over the outgoing picture.
    bool coversAllChanges = false;
};

FrameOutcome RenderFrame(const FrameJob& job);

// Draws on `job.screen` whole, from the outgoing and incoming frames alone,
// the frame the screen shows at `job.progress` after the frames drawn through
// `job.memory` (null: the frame built from scratch). Where the memory says
// which part shows the incoming picture, that part is used as it is, so a
// style with random shapes is not drawn again with other ones. Reports
// nothing and leaves the memory as it is: for a screen whose earlier frames
// are lost, or for a reader that needs the frame as an image of its own.
void RedrawShownFrame(const FrameJob& job);

// Stretch-copies `strip` of `source` into `band` of `target` reflected along
// the chosen axes, as if the picture were folded over at the band's edge. The
// band's edges on a mirrored axis are turned round and moved one pixel
// outward, so the reflection covers the band and one pixel on either side.
// Returns the area drawn.
FrameRect MirrorCopy(QImage& target, const FrameRect& band, const QImage& source, const FrameRect& strip,
                     bool mirrorHorizontally, bool mirrorVertically);

}  // namespace imagesaver::transition
