#pragma once
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace imagesaver::picture {

// How a picture is laid out on the screen.
enum class TPictureLayout : std::uint8_t {
    Fit = 0,    // fitted, the rest in the background colour (or picture)
    Fill = 1,   // covering the screen, cropped at most a set share of each side
    Blur = 2,   // fitted, over a blurred, darkened copy of itself that covers the screen
    Pairs = 3,  // two portraits side by side on a landscape screen, else fitted
};

// The layout a settings value stands for; Fit for any value it does not know.
TPictureLayout LayoutFromNumber(std::int32_t value);
// The layout an option names ("fit", "fill", "blur", "pairs"), any case.
std::optional<TPictureLayout> LayoutFromName(const QString& name);
QString LayoutName(TPictureLayout layout);
QStringList LayoutNames();

// The crop limit of Fill, in percent of each side, as it is used: 0..40.
int ClampedCropPercent(int percent);

// How Fill shows a picture of `picture` on a control of `control`: the part
// of the picture kept (`Source`, centred) and the size it is scaled to. The
// picture is cropped on the two sides that stick out, at most `cropPercent`
// of its extent on each side; when that is not enough to cover the control,
// the part kept is fitted (thinner bars than Fit leaves). A picture of the
// control's shape is scaled to the control. Nothing for empty sizes.
struct TFillPlan {
    QRect Source;
    QSize Size;
};
std::optional<TFillPlan> PlanFill(QSize picture, QSize control, int cropPercent);

// The centred part of a picture of `picture` that has the shape of
// `control` (to the rounding of a pixel); empty for empty sizes.
QRect CoverPart(QSize picture, QSize control);

// The size a picture must be read at (fitted into it) to keep every pixel
// Fill shows at the control's resolution, whatever its shape.
QSize FillReadSize(QSize control, int cropPercent);

}  // namespace imagesaver::picture
