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

bool TPictureComposer::LoadPictureFile(const QString& path, const std::atomic<bool>* cancelled)
{
    // The read stops at its own checks; the steps after it are checked
    // between. A cancelled load is dropped by its caller.
    try {
        // A JPEG needs no more detail than the fitted picture keeps, so the
        // control's size lets it decode at a reduced scale.
        // Fill crops the picture, so it is read as much larger as the crop
        // needs.
        const bool fill = Layout == TPictureLayout::Fill;
        const QSize fitWithin = (PrepareOnLoad && ShrinkToFit)
                                    ? (fill ? FillReadSize(ControlSize, FillCropPercent) : ControlSize)
                                    : QSize();
        QImage picture;
        QSize fullSize;
        ReadPictureFile(picture, path, ControlColor, fitWithin, &fullSize, cancelled);
        if (ReadCancelled(cancelled))
            return false;
        Picture = picture;
        CaptionlessPicture.reset();
        PartnerFile.clear();
        if (!PrepareOnLoad)
            return true;
        if (ShrinkToFit && fill)
            FillPictureToControl();
        else if (ShrinkToFit)
            FitPictureToControl(fullSize);
        if (ReadCancelled(cancelled))
            return false;
        const QImage& current = Picture;
        LoadedPictureRect = QRect(0, 0, current.width(), current.height());
        PictureArea = LoadedPictureRect;
        ComposeBackground();
        ComposeCaption();
        RememberPicture();
        PadToPrevious();
        return true;
    } catch (const PictureReadError& e) {
        platform::DebugLog("picture", QStringLiteral("skipped %1: %2").arg(e.Path, e.Reason));
    } catch (const std::exception& e) {
        platform::DebugLog("picture", QStringLiteral("loading %1 failed: %2").arg(path, QString::fromLocal8Bit(e.what())));
    } catch (...) {
        platform::DebugLog("picture", QStringLiteral("loading %1 failed").arg(path));
    }
    return false;
}

}  // namespace imagesaver::picture
