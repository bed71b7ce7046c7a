/*
 * Lays out two portrait pictures side by side on a landscape control. The control is split into
 * two equal cells around a gap; PlanPair fits each picture into its cell and centres the pair as a
 * whole, each picture vertically on its own. ReadUprightSize finds a file's upright size as
 * cheaply as possible. LoadPicturePair reads both files at cell size, draws them and their
 * captions on a canvas of the control's size, then records the result and pads it to the previous
 * picture, in that order.
 */
#include "picture/picture_pairs.h"

#include "picture/picture_canvas.h"
#include "picture/picture_composer.h"
#include "picture/picture_fitting.h"
#include "picture/picture_reading.h"
#include "platform/debug_log.h"

#include <QImageIOHandler>
#include <QImageReader>

#include <algorithm>
#include <exception>

namespace imagesaver::picture {

bool IsPortrait(QSize upright)
{
    return upright.isValid() && upright.height() > upright.width();
}

bool ScreenTakesPairs(QSize control)
{
    return control.isValid() && control.width() > control.height();
}

int PairGap(QSize control)
{
    // About a finger's width on any screen: 40 pixels at 1920, 80 at 3840.
    return std::max(2, control.width() / 48);
}

QSize PairCellSize(QSize control)
{
    if (control.isEmpty())
        return QSize();
    // Example: 1920x1080 gives a gap of 40 and cells of 940x1080.
    return QSize(std::max(1, (control.width() - PairGap(control)) / 2), control.height());
}

std::optional<TPairPlan> PlanPair(QSize left, QSize right, QSize control, bool enlarge)
{
    const QSize cell = PairCellSize(control);
    if (left.isEmpty() || right.isEmpty() || cell.isEmpty())
        return std::nullopt;
    // A size that cannot be fitted is used as it is.
    const QSize l = FittedPictureSize(left, cell, enlarge).value_or(left);
    const QSize r = FittedPictureSize(right, cell, enlarge).value_or(right);
    const int gap = PairGap(control);
    // Centres the whole row of left, gap and right across the control.
    const int x = (control.width() - (l.width() + gap + r.width())) / 2;
    const int H = control.height();
    return TPairPlan{QRect(QPoint(x, (H - l.height()) / 2), l),
                     QRect(QPoint(x + l.width() + gap, (H - r.height()) / 2), r)};
}

std::optional<QSize> ReadUprightSize(const QString& path, const std::atomic<bool>* cancelled, const TReadHold& hold)
{
    // The formats whose Qt handlers read size and orientation from the
    // header alone, as the show's own readers turn them.
    {
        // The reader sits in its own scope so it is destroyed before any fallback read of the same
        // file.
        QImageReader reader(path);
        const QByteArray format = reader.format();
        if (format == "jpeg" || format == "png" || format == "gif" || format == "bmp" || format == "webp"
            || format == "tiff") {
            QSize size = reader.size();
            if (size.isValid()) {
                // Any transformation carrying the 90-degree bit swaps width and height; mirrors
                // alone keep them.
                if (reader.transformation() & QImageIOHandler::TransformationRotate90)
                    size.transpose();
                return size;
            }
        }
    }
    // HEIF, AVIF, JPEG XL, camera RAW: the show's own reader at a small
    // scale, which turns the picture as it does for the show.
    const TReadResult small = ReadPictureFile({path, Qt::black, QSize(160, 160), cancelled, hold});
    if (small)
        return small->FullSize;
    platform::DebugLog("picture", QStringLiteral("size of %1 not read: %2").arg(small.Failure().Path, small.Failure().Reason));
    return std::nullopt;
}

TPictureOutcome TPictureComposer::LoadPicturePair(const QString& path, const QString& partnerPath,
                                                  const std::atomic<bool>* cancelled, const TReadHold& hold)
{
    const QSize cell = PairCellSize(ControlSize);
    TReadResult left = ReadPictureFile({path, ControlColor, cell, cancelled, hold});
    // The partner is read only once the first succeeds; otherwise the first's failure is copied,
    // so one check reports whichever read failed first.
    TReadResult right = left ? ReadPictureFile({partnerPath, ControlColor, cell, cancelled, hold}) : left;
    if (!right) {
        platform::DebugLog("picture", QStringLiteral("pair not composed: %1").arg(right.Failure().Text()));
        return right.Failure();
    }
    // Exceptions thrown while composing the pair are turned into a library failure for the first
    // path.
    try {
        const std::optional<TPairPlan> plan = PlanPair(left->Picture.size(), right->Picture.size(), ControlSize, EnlargeToFit);
        if (!plan)
            return TPictureFailure{partnerPath, TPictureFailureKind::Damaged, QStringLiteral("the two pictures cannot share the screen")};
        QImage canvas = NewCanvas(ControlSize, ControlColor);
        if (canvas.isNull())
            return TPictureFailure{path, TPictureFailureKind::OutOfMemory, QStringLiteral("out of memory")};
        PaintBackgroundImage(canvas);
        CopyPictureInto(canvas, ScalePictureSmooth(left->Picture, plan->Left.size()), plan->Left.topLeft());
        CopyPictureInto(canvas, ScalePictureSmooth(right->Picture, plan->Right.size()), plan->Right.topLeft());
        CaptionlessPicture.reset();
        // Captions are drawn only when a position is set and at least one of the two texts is not
        // empty.
        const bool captions = CaptionPosition != 0 && !(CaptionText.isEmpty() && PartnerCaptionText.isEmpty());
        if (captions && KeepCaptionless)
            CaptionlessPicture = canvas.copy();
        if (captions) {
            // Each photo's caption in its own half, placed against the photo
            // as a single photo's caption is against the screen.
            const int half = ControlSize.width() / 2;
            DrawCaptionIn(canvas, CaptionText, plan->Left, QRect(0, 0, half, ControlSize.height()));
            DrawCaptionIn(canvas, PartnerCaptionText, plan->Right,
                          QRect(half, 0, ControlSize.width() - half, ControlSize.height()));
        }
        Picture = canvas;
        PartnerFile = partnerPath;
        // The loaded area spans both pictures and the gap between them.
        LoadedPictureRect = plan->Left.united(plan->Right);
        PictureArea = LoadedPictureRect;
        RememberPicture();
        // Runs after RememberPicture, so padding works on the composed pair and the next reference
        // is this pair's unpadded size.
        PadToPrevious();
        return {};
    } catch (const std::exception& e) {
        const QString reason = QString::fromLocal8Bit(e.what());
        platform::DebugLog("picture", QStringLiteral("pair of %1 not composed: %2").arg(path, reason));
        return TPictureFailure{path, TPictureFailureKind::LibraryFailure, reason};
    }
}

}  // namespace imagesaver::picture
