#pragma once
#include <QImage>

#include "transition/frame_geometry.h"

namespace imagesaver::transition {

// Styles 118..122 write every pixel of `screen` from the outgoing frame
// `outgoing` and the incoming one; all three of the same size, each RGB888 or
// 32-bit. The cross-fade blends the two straight into `screen` in one pass;
// `outgoing` may be `screen` itself, holding the outgoing frame (and whatever
// a handler drew on it). The turns leave the pixels whose source lies outside
// the picture as they are, so for them `screen` must hold the outgoing frame
// already (`outgoing` is then not read).
void RenderPixelStyle(int style, QImage& screen, const QImage& outgoing, const QImage& incoming,
                      const FrameGeometry& g);

}  // namespace imagesaver::transition
