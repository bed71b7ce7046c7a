#pragma once
#include <QImage>
#include <optional>

#include "transition/frame_geometry.h"
#include "transition/region.h"

namespace imagesaver::transition {

// The revealed part of the incoming picture for region styles (58..117 and
// 123..127), in picture coordinates. No value when the style's builders added
// no shape: the frame then shows the outgoing picture only.
std::optional<Region> BuildStyleRegion(int style, const FrameGeometry& g);

// Copies the pixels of `incoming` inside `region` (cut to the picture) onto
// `screen`; both frames are of the same size, each RGB888 or 32-bit.
void DrawThroughRegion(QImage& screen, const QImage& incoming, const Region& region);

}  // namespace imagesaver::transition
