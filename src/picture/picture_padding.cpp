/*
 * Pads a composed picture into a larger bitmap of the control's colour so it hides the edges of
 * the picture shown before it. PlanPadding decides whether and how; PadToPrevious applies the plan
 * to the composer's picture and records the picture's size as the next reference.
 */
#include "picture/picture_padding.h"

#include "picture/picture_canvas.h"
#include "picture/picture_composer.h"

#include <algorithm>

namespace imagesaver::picture {

PaddingPlan PlanPadding(QSize picture, QSize reference, bool previewMode)
{
    const int pw = picture.width(), ph = picture.height(), rw = reference.width(), rh = reference.height();
    PaddingPlan plan;
    // With no previous size and no preview the reference is empty, so nothing smaller than it
    // exists and no padding applies.
    plan.applies = previewMode || pw < rw || ph < rh;
    if (!plan.applies)
        return plan;
    // Three pixels beyond the larger of the two, so the edge of the previous
    // frame is overwritten too.
    plan.size = QSize(std::max(pw, rw) + 3, std::max(ph, rh) + 3);
    const int pwidth = plan.size.width(), pheight = plan.size.height();
    // Centres the picture, with the extra pixel of an odd difference on the right or bottom:
    // 1000x800 against 1200x800 gives 1203x803 at (102, 2).
    plan.offset = QPoint(pw < pwidth ? 1 + (pwidth - pw) / 2 : 1, ph < pheight ? 1 + (pheight - ph) / 2 : 1);
    return plan;
}

void TPictureComposer::PadToPrevious()
{
    if (BackgroundFill != 0 || Layout == TPictureLayout::Blur)
        return;  // the picture already covers the control
    const QImage picture = Picture;
    if (picture.isNull())
        return;
    QSize reference;
    if (PreviewMode)
        reference = ControlSize;
    else if (PreviousPictureSize)
        reference = *PreviousPictureSize;
    const PaddingPlan plan = PlanPadding(picture.size(), reference, PreviewMode);
    QImage padded;
    if (plan.applies) {
        padded = NewCanvas(plan.size, ControlColor);
        CopyPictureInto(padded, picture, plan.offset);
    }
    // The unpadded size is remembered even when no padding applies, and it is also kept when the
    // canvas cannot be made, in which case the picture stays as it was.
    PreviousPictureSize = picture.size();
    if (plan.applies && !padded.isNull()) {
        Picture = padded;
        // The shown area moves with the picture inside the padded bitmap.
        PictureArea.translate(plan.offset);
    }
}

}  // namespace imagesaver::picture
