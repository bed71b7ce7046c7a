/*
 * Maps each layout to and from its settings number and option name through one table, and plans
 * how Fill crops a picture. PlanFill clamps the crop limit to 0..40 before PlanCrop does the work;
 * CoverPart calls PlanCrop with a limit of 50, at which nothing holds the crop back, so the kept
 * part always has the control's shape. FillReadSize gives the read size that keeps enough pixels
 * for any crop the limit allows.
 */
#include "picture/picture_layout.h"

#include "picture/picture_fitting.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace imagesaver::picture {

namespace {

struct TLayoutName {
    TPictureLayout Layout;
    const char* Name;
};
constexpr std::array<TLayoutName, 4> kLayoutNames{{
    {TPictureLayout::Fit, "fit"},
    {TPictureLayout::Fill, "fill"},
    {TPictureLayout::Blur, "blur"},
    {TPictureLayout::Pairs, "pairs"},
}};

// The extent kept of `extent` pixels to come as close as the limit allows
// to `wanted`.
int KeptExtent(int extent, double wanted, int cropPercent)
{
    // The least that may be kept is what remains after cropping `cropPercent` from both sides:
    // 4000 pixels at 10 percent keep at least 3200, so a wanted 2250 becomes 3200. At 50 the least
    // is 0, so `wanted` wins, clamped to 1..extent.
    const double least = extent * (100 - 2 * cropPercent) / 100.0;
    return std::clamp(int(std::lround(std::max(wanted, least))), 1, extent);
}

}  // namespace

TPictureLayout LayoutFromNumber(std::int32_t value)
{
    for (const TLayoutName& entry : kLayoutNames) {
        // Compared as numbers, so any settings value not in the table falls through to Fit.
        if (static_cast<std::int32_t>(entry.Layout) == value)
            return entry.Layout;
    }
    return TPictureLayout::Fit;
}

std::optional<TPictureLayout> LayoutFromName(const QString& name)
{
    for (const TLayoutName& entry : kLayoutNames) {
        // An empty or unknown name matches no entry and gives nothing.
        if (name.compare(QLatin1String(entry.Name), Qt::CaseInsensitive) == 0)
            return entry.Layout;
    }
    return std::nullopt;
}

QString LayoutName(TPictureLayout layout)
{
    for (const TLayoutName& entry : kLayoutNames) {
        if (entry.Layout == layout)
            return QLatin1String(entry.Name);
    }
    return QStringLiteral("fit");
}

QStringList LayoutNames()
{
    QStringList names;
    for (const TLayoutName& entry : kLayoutNames)
        names << QLatin1String(entry.Name);
    return names;
}

int ClampedCropPercent(int percent)
{
    return std::clamp(percent, 0, 40);
}

namespace {

// PlanFill with any limit up to 50 (no limit).
std::optional<TFillPlan> PlanCrop(QSize picture, QSize control, int cropPercent)
{
    const int pw = picture.width(), ph = picture.height(), W = control.width(), H = control.height();
    if (pw <= 0 || ph <= 0 || W <= 0 || H <= 0)
        return std::nullopt;
    QRect source(0, 0, pw, ph);
    // Compared in 64 bits: which side sticks out once the other fits.
    const bool wider = qint64(pw) * H > qint64(ph) * W;
    const bool taller = qint64(pw) * H < qint64(ph) * W;
    if (wider) {
        const int kept = KeptExtent(pw, double(ph) * W / H, cropPercent);
        source = QRect((pw - kept) / 2, 0, kept, ph);
    } else if (taller) {
        const int kept = KeptExtent(ph, double(pw) * H / W, cropPercent);
        source = QRect(0, (ph - kept) / 2, pw, kept);
    }
    // Cropped to the control's shape (to the rounding of a pixel): it covers
    // the control exactly; otherwise the part kept is fitted.
    const bool covers = std::abs(qint64(source.width()) * H - qint64(source.height()) * W)
                        <= std::max<qint64>(W, H);
    // Example: 4000x3000 on 1920x1080 at 10 percent is taller, wanted 2250 rows but kept 2400 at
    // (0, 300); 4000*1080 and 2400*1920 differ by 288000, over the 1920 allowed, so the part kept
    // is fitted instead. A picture already of the control's shape keeps its whole source and
    // covers.
    const QSize size = covers ? control : FittedPictureSize(source.size(), control, true).value_or(control);
    return TFillPlan{source, size};
}

}  // namespace

std::optional<TFillPlan> PlanFill(QSize picture, QSize control, int cropPercent)
{
    return PlanCrop(picture, control, ClampedCropPercent(cropPercent));
}

QRect CoverPart(QSize picture, QSize control)
{
    const std::optional<TFillPlan> plan = PlanCrop(picture, control, 50);
    return plan ? plan->Source : QRect();
}

QSize FillReadSize(QSize control, int cropPercent)
{
    if (control.isEmpty())
        return control;
    // Fill may scale up the kept share by 1/kept: 1920x1080 at 10 percent keeps 0.8 and reads at
    // 2400x1350; at 40 it reads at 9600x5400.
    const double kept = (100 - 2 * ClampedCropPercent(cropPercent)) / 100.0;
    return QSize(int(std::ceil(control.width() / kept)), int(std::ceil(control.height() / kept)));
}

}  // namespace imagesaver::picture
