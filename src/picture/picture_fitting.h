#pragma once
#include <QImage>
#include <QSize>
#include <optional>

namespace imagesaver::picture {

// The size a picture of `picture` gets when fitted to a control of `control`:
// nothing (no change) when `enlarge` is off and it already fits; otherwise the
// side with the larger ratio becomes the control's and the other is divided by
// that ratio and truncated (never below 1 pixel). Nothing for empty sizes.
std::optional<QSize> FittedPictureSize(QSize picture, QSize control, bool enlarge);

// The picture resampled to `size` with filtering (area averaging when
// shrinking), as a 24-bit picture.
QImage ScalePictureSmooth(const QImage& picture, QSize size);

}  // namespace imagesaver::picture
