#pragma once
#include <array>

#include "transition/frame_geometry.h"
#include "transition/frame_rect.h"

namespace imagesaver::transition {

// Styles 1..57 lay the incoming picture over the outgoing one as a few
// stretch-copies (destination <- source). All but the last copy are drawn at
// once ("intermediate" copies); the last pair is drawn when the frame is
// completed, unless the frame is at 0 or 100 percent.

struct RectangleCopy {
    FrameRect dest;
    FrameRect src;
};

enum class FoldBand { None, Left, Right, Top, Bottom };

struct RectangleStyleFrame {
    FoldBand fold = FoldBand::None;  // drawn before the copies
    FrameRect foldBand;              // the band, unturned
    FrameRect foldSource;            // the strip shown reflected in it
    int copyCount = 0;               // 1..4; the last is the final pair
    std::array<RectangleCopy, 4> copies{};

    const RectangleCopy& Final() const { return copies[size_t(copyCount - 1)]; }
};

// The copies of rectangle style `style` (1..57) for one frame.
RectangleStyleFrame RectangleStyleCopies(int style, const FrameGeometry& g);

}  // namespace imagesaver::transition
