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
    if (!random && BackgroundFill == 0)
        return;

    QImage canvas = NewCanvas(control, ControlColor);
    if (canvas.isNull())
        return;
    const bool haveImage = BackgroundImage && !BackgroundImage->isNull();
    if (BackgroundFill == 1 && haveImage) {
        TilePictureInto(canvas, *BackgroundImage);
    } else if (BackgroundFill == 2 && haveImage) {
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(QPoint(0, 0), control), *BackgroundImage);
    }
    const int x = PlaceAlong(W, pw, random, PlacementRandom);
    const int y = PlaceAlong(H, ph, random, PlacementRandom);
    CopyPictureInto(canvas, picture, QPoint(x, y));
    Picture = canvas;
}

}  // namespace imagesaver::picture
