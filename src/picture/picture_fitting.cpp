#include "picture/picture_fitting.h"

#include "picture/picture_canvas.h"
#include "picture/picture_composer.h"
#include "picture/picture_layout.h"
#include "picture/picture_resample.h"
#include "platform/debug_log.h"

#include <algorithm>

namespace imagesaver::picture {

std::optional<QSize> FittedPictureSize(QSize picture, QSize control, bool enlarge)
{
    const int pw = picture.width(), ph = picture.height(), W = control.width(), H = control.height();
    if (pw <= 0 || ph <= 0 || W <= 0 || H <= 0)
        return std::nullopt;
    if (!enlarge && pw <= W && ph <= H)
        return std::nullopt;
    int w, h;
    if (double(pw) / W > double(ph) / H) {
        const double r = double(pw) / W;
        w = W;
        h = int(ph / r);
    } else {
        const double r = double(ph) / H;
        h = H;
        w = int(pw / r);
    }
    // A picture far wider or taller than the control would truncate to an
    // empty bitmap; it keeps one pixel instead.
    return QSize(std::max(1, w), std::max(1, h));
}

QImage ScalePictureSmooth(const QImage& picture, QSize size)
{
    if (picture.size() == size)
        return ToRgb888(picture);
    if (size.width() <= picture.width() && size.height() <= picture.height())
        return ShrinkPicture(ToRgb888(picture), size);
    return ToRgb888(picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

void TPictureComposer::FitPictureToControl(QSize fullSize)
{
    const QImage& picture = Picture;
    if (picture.isNull())
        return;
    const QSize source = fullSize.isEmpty() ? picture.size() : fullSize;
    const std::optional<QSize> fitted = FittedPictureSize(source, ControlSize, EnlargeToFit);
    if (!fitted) {
        // Read at a reduced scale yet not fitted (the control has no size):
        // the picture stays as read.
        return;
    }
    QImage scaled = ScalePictureSmooth(picture, *fitted);
    if (scaled.isNull()) {
        platform::DebugLog("picture", QStringLiteral("no memory to fit the picture to %1 x %2").arg(fitted->width()).arg(fitted->height()));
        return;
    }
    Picture = scaled;
}

}  // namespace imagesaver::picture

namespace imagesaver::picture {

void TPictureComposer::FillPictureToControl()
{
    if (Picture.isNull())
        return;
    const std::optional<TFillPlan> plan = PlanFill(Picture.size(), ControlSize, FillCropPercent);
    if (!plan)
        return;
    const QImage rgb = ToRgb888(Picture);
    const QRect part = plan->Source;
    // The part kept, read in place; scaled into a picture of its own.
    const QImage view(rgb.constBits() + std::size_t(part.y()) * rgb.bytesPerLine() + std::size_t(part.x()) * 3,
                      part.width(), part.height(), rgb.bytesPerLine(), QImage::Format_RGB888);
    QImage filled = plan->Size == part.size() ? view.copy() : ScalePictureSmooth(view, plan->Size);
    if (filled.isNull()) {
        platform::DebugLog("picture", QStringLiteral("no memory to fill %1 x %2").arg(plan->Size.width()).arg(plan->Size.height()));
        return;
    }
    Picture = filled;
}

}  // namespace imagesaver::picture
