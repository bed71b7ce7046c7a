#pragma once
#include <QImage>

#include "transition/frame_geometry.h"

namespace imagesaver::transition {

// Styles 118..122 write every pixel of `screen` (which holds the outgoing
// frame) from `incoming`; both RGB888 and the same size.
void RenderPixelStyle(int style, QImage& screen, const QImage& incoming, const FrameGeometry& g);

}  // namespace imagesaver::transition
