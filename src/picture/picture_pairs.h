#pragma once
#include <QRect>
#include <QSize>
#include <QString>

#include <atomic>
#include <optional>

#include "picture/picture_cancel.h"

namespace imagesaver::picture {

// Portrait pairs: on a landscape screen two portrait photos stand side by
// side, a gap between them, each fitted into its half of the screen.

// Whether a photo of this upright size is a portrait (taller than wide).
bool IsPortrait(QSize upright);
// Whether a screen of this size shows pairs: a landscape one.
bool ScreenTakesPairs(QSize control);
// The gap between the two photos, in the control's pixels.
int PairGap(QSize control);
// The room each photo of a pair has (and the size it is read at).
QSize PairCellSize(QSize control);

// Where the two photos of a pair go: each fitted into its cell (enlarged to
// it with `enlarge`, else only shrunk), centred vertically, the two with the
// gap between them centred on the screen. Nothing for empty sizes.
struct TPairPlan {
    QRect Left;
    QRect Right;
};
std::optional<TPairPlan> PlanPair(QSize left, QSize right, QSize control, bool enlarge);

// The size of the picture in the file at `path` as it is shown (turned
// upright as its Exif or TIFF orientation says), read from its header where
// Qt knows the format, else from a decode at a small scale. Nothing when it
// cannot be read.
std::optional<QSize> ReadUprightSize(const QString& path, const std::atomic<bool>* cancelled = nullptr,
                                     const TReadHold& hold = {});

}  // namespace imagesaver::picture
