#include "picture/picture_cancel.h"
#include "picture/picture_composer.h"
#include "picture/picture_reading.h"
#include "platform/debug_log.h"

#include <exception>

namespace imagesaver::picture {

void TPictureComposer::RememberPicture()
{
    if (!PreviousPictureSize)
        PreviousPictureSize = Picture.size();
}

TPictureOutcome TPictureComposer::LoadPictureFile(const QString& path, const std::atomic<bool>* cancelled,
                                                  const TReadHold& hold)
{
    const auto stopped = [&]() -> TPictureOutcome {
        return TPictureFailure{path, TPictureFailureKind::Cancelled, QLatin1String(kReadCancelledReason)};
    };
    // The read stops at its own checks; the steps after it are checked
    // between. A cancelled load is dropped by its caller.
    // A JPEG needs no more detail than the fitted picture keeps, so the
    // control's size lets it decode at a reduced scale.
    // Fill crops the picture, so it is read as much larger as the crop
    // needs.
    const bool fill = Layout == TPictureLayout::Fill;
    const QSize fitWithin = (PrepareOnLoad && ShrinkToFit)
                                ? (fill ? FillReadSize(ControlSize, FillCropPercent) : ControlSize)
                                : QSize();
    TReadResult read = ReadPictureFile({path, ControlColor, fitWithin, cancelled, hold});
    if (!read) {
        platform::DebugLog("picture", QStringLiteral("skipped %1").arg(read.Failure().Text()));
        return read.Failure();
    }
    if (ReadCancelled(cancelled))
        return stopped();
    try {
        const QSize fullSize = read->FullSize;
        Picture = std::move(*std::move(read)).Picture;
        CaptionlessPicture.reset();
        PartnerFile.clear();
        if (!PrepareOnLoad)
            return {};
        if (ShrinkToFit && fill)
            FillPictureToControl();
        else if (ShrinkToFit)
            FitPictureToControl(fullSize);
        if (ReadCancelled(cancelled))
            return stopped();
        const QImage& current = Picture;
        LoadedPictureRect = QRect(0, 0, current.width(), current.height());
        PictureArea = LoadedPictureRect;
        ComposeBackground();
        ComposeCaption();
        RememberPicture();
        PadToPrevious();
        return {};
    } catch (const std::exception& e) {
        const QString reason = QString::fromLocal8Bit(e.what());
        platform::DebugLog("picture", QStringLiteral("loading %1 failed: %2").arg(path, reason));
        return TPictureFailure{path, TPictureFailureKind::LibraryFailure, reason};
    }
}

}  // namespace imagesaver::picture
