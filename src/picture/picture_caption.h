#pragma once
#include <QPoint>
#include <QSize>

namespace imagesaver::picture {

// Where a caption of `text` size goes on a control of `control` size.
// position: 1 below the loaded picture, 2 above it, 4 top of the control,
// 5 at (captionX, captionY) pulled back inside the control, anything else the
// bottom of the control. `loadedHeight` is the height of the picture as
// loaded and fitted, taken as centred vertically. Sizes are in device pixels
// at `ratio` device pixels per logical one; the 10-pixel gaps and (captionX,
// captionY) are logical and scale with it.
QPoint CaptionPlace(int position, QSize control, QSize text, int loadedHeight, int captionX, int captionY,
                    qreal ratio = 1.0);

}  // namespace imagesaver::picture
