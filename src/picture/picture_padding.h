#pragma once
#include <QPoint>
#include <QSize>

namespace imagesaver::picture {

// How a composed picture is padded so that it covers the picture shown
// before it (`reference`: the previous picture's size, or the control's in
// preview mode). When `applies`, the picture is copied unscaled at `offset`
// into a bitmap of `size` filled with the control's colour.
struct PaddingPlan {
    bool applies = false;
    QSize size;
    QPoint offset;
};
PaddingPlan PlanPadding(QSize picture, QSize reference, bool previewMode);

}  // namespace imagesaver::picture
