#include "picture/picture_blur.h"
#include "picture/picture_canvas.h"
#include "picture/picture_composer.h"
#include "platform/random.h"

#include <QPainter>

namespace imagesaver::picture {

namespace {

// Where the picture goes along one axis of the control: at random when it is
// smaller there, else centred (cut equally on both sides when larger).
int PlaceAlong(int control, int picture, bool random, const std::function<int(int)>& draw)
{
    if (random && picture < control)
        return draw ? draw(control - picture) : platform::Random(control - picture);
    return (control - picture) / 2;
}

}  // namespace

void TPictureComposer::ComposeBackground()
{
    const QImage picture = Picture;
    const QSize control = ControlSize;
    const int W = control.width(), H = control.height(), pw = picture.width(), ph = picture.height();
    if (picture.isNull() || control.isEmpty())
        return;
    const bool random = RandomPosition && (pw < W || ph < H);
    const bool blur = Layout == TPictureLayout::Blur && (pw < W || ph < H);
    if (!random && !blur && BackgroundFill == 0)
        return;

    const int x = PlaceAlong(W, pw, random, PlacementRandom);
    const int y = PlaceAlong(H, ph, random, PlacementRandom);
    // The blurred backdrop takes the place of the background colour or
    // picture; it leaves out what the picture covers.
    QImage canvas = blur ? BlurredBackdrop(picture, control, QRect(QPoint(x, y), picture.size())) : QImage();
    const bool backdrop = !canvas.isNull();
    if (!backdrop)
        canvas = NewCanvas(control, ControlColor);
    if (canvas.isNull())
        return;
    if (!backdrop)
        PaintBackgroundImage(canvas);
    CopyPictureInto(canvas, picture, QPoint(x, y));
    Picture = canvas;
    PictureArea = backdrop ? canvas.rect() : QRect(QPoint(x, y), picture.size());
}

void TPictureComposer::PaintBackgroundImage(QImage& canvas) const
{
    if (!BackgroundImage || BackgroundImage->isNull())
        return;
    if (BackgroundFill == 1) {
        TilePictureInto(canvas, *BackgroundImage);
    } else if (BackgroundFill == 2) {
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(canvas.rect(), *BackgroundImage);
    }
}

}  // namespace imagesaver::picture
