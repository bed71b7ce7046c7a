#pragma once
#include "picture/picture_decoder.h"
#include <QColor>
#include <QFont>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>

#include "picture/picture_layout.h"

namespace imagesaver::picture {

// Composes a picture for the show: fit, background, caption, padding to the
// previous picture. It works on plain data: what the picture is composed for
// (the control's client size and fill colour) and what came before (the
// previous picture), so a picture can be prepared on any thread and the
// display control only receives the result.
// It is the composition half of the transition control, kept apart from it so
// that it runs without a widget: its fields and steps keep the names the
// control's published properties and methods have always had (PrepareOnLoad,
// FitPictureToControl, ...), which the runner sets from the settings file.
class TPictureComposer {
public:
    // What the picture is composed for: the control's client size and the
    // colour it fills everything with that no picture covers.
    QSize ControlSize;
    QColor ControlColor = Qt::black;
    // Device pixels per logical pixel of the screen ControlSize is measured
    // on (ControlSize is in device pixels): captions scale with it so they
    // look the same size on every screen.
    qreal PixelRatio = 1.0;

    // Fields set by the runner before a load.
    bool PrepareOnLoad = true;
    bool ShrinkToFit = false;
    bool EnlargeToFit = false;
    bool RandomPosition = false;
    // Fit, Fill (cropping at most FillCropPercent of each side), Blur
    // (over a blurred copy of itself in place of the background) or Pairs
    // (composed by LoadPicturePair; a picture alone is fitted).
    TPictureLayout Layout = TPictureLayout::Fit;
    int FillCropPercent = 15;
    std::uint8_t BackgroundFill = 0;  // 0 colour, 1 BackgroundImage tiled, 2 stretched
    std::optional<QImage> BackgroundImage;
    QString CaptionText;
    // Pairs: the caption of the picture beside this one.
    QString PartnerCaptionText;
    QFont CaptionFont;
    QColor CaptionColor = Qt::white;  // the caption font's colour
    std::uint8_t CaptionPosition = 0;  // 0 none, 1..5 placements
    std::int32_t CaptionX = 0;
    std::int32_t CaptionY = 0;
    // A thin outline in the contrasting colour around the caption, so that
    // it reads on light and dark photos alike (captions made from a photo's
    // metadata; a saver's own captions are drawn as they always were).
    bool CaptionOutline = false;
    // Keep the composed picture without its caption too (CaptionlessPicture),
    // for a caption shown only for the first seconds of a picture.
    bool KeepCaptionless = false;
    bool PreviewMode = false;
    // Where random placement draws from: a uniform integer in 0..n-1. Empty:
    // the process's one random source, which only the main thread may use.
    std::function<int(int n)> PlacementRandom;

    // The composed picture: what the control shows next.
    QImage Picture;
    // With KeepCaptionless: Picture as it is without its caption; no value
    // when the picture has no caption.
    std::optional<QImage> CaptionlessPicture;
    // Composition state.
    QRect LoadedPictureRect;
    // Where the photo (a pair: both photos) lies in Picture once composed;
    // the rest is background, padding or a caption's margin. Over a blurred
    // copy of itself the whole picture counts as the photo.
    QRect PictureArea;
    // The file shown beside this one (LoadPicturePair); empty for one alone.
    QString PartnerFile;
    // The size of the previous picture as composed before its padding: what
    // the next one is padded to cover. Only the size is kept; holding the
    // picture itself would keep a second full-size buffer alive beside a
    // padded picture.
    std::optional<QSize> PreviousPictureSize;

    // Reads `path` into Picture and composes it when PrepareOnLoad is set.
    // Never throws: a failure leaves the steps done so far (a read failure
    // leaves Picture unchanged) and says why. When `cancelled` becomes true
    // the load is abandoned as early as it can be (a Cancelled failure).
    // The read's work holds `hold` until it has ended (TReadHold).
    TPictureOutcome LoadPictureFile(const QString& path, const std::atomic<bool>* cancelled = nullptr,
                                    const TReadHold& hold = {});
    // Reads `path` and `partnerPath` and composes them side by side as a
    // portrait pair (picture/picture_pairs.h), each with its caption
    // (CaptionText, PartnerCaptionText). Never throws; fails when either
    // cannot be read or the two cannot share the screen, leaving Picture
    // unchanged.
    TPictureOutcome LoadPicturePair(const QString& path, const QString& partnerPath,
                                    const std::atomic<bool>* cancelled = nullptr, const TReadHold& hold = {});

protected:
    // The composition steps, in the order LoadPictureFile runs them. Each one
    // that changes the picture builds a new one and assigns it.
    // `fullSize` is the picture's size at full scale when it was read at a
    // reduced scale; the fitted size is computed from it.
    void FitPictureToControl(QSize fullSize = QSize());
    // Fill's step in place of FitPictureToControl.
    void FillPictureToControl();
    void ComposeBackground();
    void ComposeCaption();
    void DrawCaption(QImage& canvas);
    // One picture's caption of a pair: placed against `picture` as a single
    // picture's caption is against the screen, kept inside `half`.
    void DrawCaptionIn(QImage& canvas, const QString& text, QRect picture, QRect half);
    void DrawCaptionText(QImage& canvas, const QString& text, QRect area, int pictureHeight,
                         std::optional<int> centreX);
    // The background picture tiled or stretched over `canvas` as
    // BackgroundFill says; nothing for the background colour.
    void PaintBackgroundImage(QImage& canvas) const;
    void RememberPicture();
    void PadToPrevious();
};

}  // namespace imagesaver::picture
