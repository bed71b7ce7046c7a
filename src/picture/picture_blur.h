#pragma once
#include <QImage>
#include <QRect>
#include <QSize>

namespace imagesaver::picture {

// A backdrop for a picture that does not cover its screen: the picture
// enlarged to cover `control` (cropped centred), blurred strongly and
// darkened, as an RGB888 image of `control`. The blur runs on a copy shrunk
// to a thirty-second of the control's sides (a blur that wide hides every detail
// a larger copy would keep): three box blurs there make a close Gaussian,
// and a smooth enlargement makes it whole. A null image when `picture` or
// `control` is empty or memory is short. The pixels inside `covered` are left
// undefined: the caller draws the picture over them, and a backdrop that
// skips them costs much less behind a picture that fills most of the screen.
QImage BlurredBackdrop(const QImage& picture, QSize control, QRect covered = QRect());

// The size the blur runs at for a control of `control`.
QSize BackdropBlurSize(QSize control);

}  // namespace imagesaver::picture
