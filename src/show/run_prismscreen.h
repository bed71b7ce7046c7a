#pragma once
#include <QObject>
#include <QString>
#include <QTimer>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

#include "picture/picture_composer.h"
#include "settings/saver_settings.h"
#include "show/picture_deck.h"
#include "show/picture_preparation.h"
#include "show/show_rules.h"
#include "show/slow_motion_player.h"

namespace imagesaver::settings {
class TPictureSource;
class TSettingsFile;
}

namespace imagesaver::platform {
class TOwnedWorker;
}

class QWidget;
namespace imagesaver::transition {
class TPrismscreen;
}

namespace imagesaver::show {

// The engine of the slide show. A window creates one runner and hands it
// itself as owner; the runner places one display control over the whole
// window, copies the settings into it and drives the show with one timer:
// each step shows the picture prepared for it, chooses a transition and
// starts it, then chooses the next picture and its caption and has it read
// and composed on a worker thread while this one is on screen. When the
// transition has finished the timer is armed again, so the pause between
// pictures counts from the end of each transition; a picture not ready at
// its turn starts its transition the moment it is, and one that cannot be
// shown at its turn is followed at once by the next. A picture still not
// ready a while after its turn came (SetAsideAfterMs) is set aside as one
// that failed, and the show goes on with the next; it is tried again in a
// later round. Pictures come from a
// deck (TPictureDeck) that the monitors of one show share and that may grow
// while the show runs. The runner knows nothing of input, music or exit.
class TRunPrismscreen : public QObject {
    Q_OBJECT
public:
    // `settings` is read at every step and must outlive the runner. The
    // timer runs from construction: the first step comes after 100 ms.
    // `pictures`: the walk beside the show that fills the show's list (null:
    // the settings' PictureList); it outlives the runner. `captions`: the
    // saver's settings file, whose section "captions" gives pictures their
    // captions (null: none); it outlives the runner.
    TRunPrismscreen(QWidget* owner, bool preview, const settings::TSaverSetting& settings,
                    settings::TPictureSource* pictures = nullptr, const settings::TSettingsFile* captions = nullptr);
    ~TRunPrismscreen() override;

    transition::TPrismscreen* Display = nullptr;  // child of the owner window
    QTimer* StepTimer = nullptr;
    bool IsPreview = false;

    // The composition settings and state of the picture shown last.
    const picture::TPictureComposer& Composer() const { return composer_; }
    // True while a step waits for its picture to be prepared.
    bool WaitingForPicture() const { return stepWaiting_; }
    // True while a picture is being prepared on the worker thread.
    bool PreparingPicture() const { return preparer_ != nullptr && preparer_->Busy(); }
    // True while the background picture is being read.
    bool ReadingBackground() const { return backgroundReader_ != nullptr && backgroundReader_->Busy(); }

    // The picture of the step taken last (on screen or on its way), not
    // that of the picture prepared after it.
    const QString& CurrentFile() const { return currentFile_; }
    // The photo shown beside it as a portrait pair; empty when it is alone.
    const QString& CurrentPartnerFile() const { return currentPartner_; }

    // The caption entry for a file name (section "captions" of the saver's
    // settings file by default); no value when there is none.
    std::function<std::optional<QString>(const QString& fileName)> CaptionLookup;

    // Takes its pictures from `deck`, shared with the shows on the other
    // monitors; call before the first step. Without, the runner deals from a
    // deck of its own over the show's pictures (MakeShowDeck).
    void JoinDeck(std::shared_ptr<TPictureDeck> deck);
    // The deck's list grew, or is complete now: a show that had nothing to
    // show takes its step at once.
    void PicturesFound();

    // Called once when the show has nothing it can show: the list is
    // complete and empty, or every picture in it failed since the last one
    // shown. `listed` is the number of entries. OnShowing follows when a
    // picture is shown after all (a missing file came back).
    std::function<void(int listed)> OnNothingToShow;
    std::function<void()> OnShowing;

    // The shortest wait for a picture before it is set aside (see
    // SetAsideAfterMs); tests shorten it.
    int SetAsideFloorMs = kSetAsideFloorMs;
    // The work that prepares a picture on the worker (PreparePicture but in
    // tests).
    void UsePreparation(TPicturePreparer::Preparation prepare) { preparation_ = std::move(prepare); }
    // The work that reads the background picture on its worker
    // (ReadBackgroundPicture but in tests).
    void UseBackgroundReading(TPicturePreparer::Preparation read) { backgroundReading_ = std::move(read); }
    // How long the first picture waits for the background picture before it
    // is prepared on the colour; the background is used from its arrival.
    static constexpr int kBackgroundPatienceMs = 1000;
    int BackgroundPatienceMs = kBackgroundPatienceMs;  // tests change it

    // Called when a step shows a picture (its transition starts), with its
    // file and the file of the photo beside it (empty when alone).
    std::function<void(const QString& file, const QString& partner)> OnPictureShown;

    // The steering keys. Paused, the show stays on its picture (a transition
    // under way still ends) until resumed; a step taken meanwhile stays
    // paused. Resumed, the next picture follows after the full pause.
    void SetPaused(bool paused);
    bool Paused() const { return paused_; }
    // Steps at once: a transition under way is finished at once, and the
    // next picture (as the deck deals it) appears without a transition as
    // soon as it is ready.
    void StepNow();
    // Gives the deck back the picture prepared (or being prepared) for the
    // next step, when a step back or forward makes it the wrong one.
    void ReturnPrepared();
    // How many pictures shown last keep their composition, so that stepping
    // back to them (the steering keys) shows them without reading them
    // again; 0 keeps only the one on screen.
    int RecentPicturesKept = 0;
    // Prepares the next picture, when none is prepared or being prepared.
    void PrepareAhead() { PrepareNextPicture(); }

    void StepTimerTimer();
    void DisplayComplete();
    // Ends the show's motion when its window closes: a preparation in
    // progress is abandoned (nothing waits for it), then the transition
    // stops, then the timer, so no completion can arm the timer again.
    void Halt();

private:
    void ApplySettings();
    // Starts reading the background picture on a worker of its own (once);
    // the colour shows until it arrives.
    void StartBackgroundRead();
    void BackgroundRead(TPictureJob job);
    // The first picture waits no longer for the background picture.
    void EndBackgroundWait();
    TPictureDeck& Deck();
    // Chooses the next picture and starts preparing it, unless one is
    // prepared or being prepared already, or the deck has none yet.
    void PrepareNextPicture();
    void PrepareTurn(const QString& file, bool readAgain);
    void PictureReady(TPictureJob job);
    // The step waits for the preparation in progress; after SetAsideAfterMs
    // the picture is set aside.
    void WaitForPicture();
    void SetAsideSlowPicture();
    // The step proper, once its picture is ready.
    void TakeStep();
    // Hands the prepared picture to the display. ReadAgain when it had to be
    // prepared again (its file changed, or the control's size or colour):
    // the step then continues when it is ready. NoPicture when the deck had
    // none to deal.
    enum class TTurn { NoPicture, ReadAgain, NotLoaded, Loaded };
    TTurn ShowPreparedPicture();
    // After a turn that showed nothing: the next picture at once while any
    // is left to try, else a retry after the pause or when more are found.
    void AfterFailedTurn();
    void ReportNothingToShow();
    void NoteShowing();
    QString CaptionFor(const QString& file) const;
    // Whether captions are made from the photos' metadata by a template.
    bool TemplateCaptions() const;
    // A caption shown only for its first seconds leaves the picture on screen.
    void HideCaption();
    // True when a transition was started.
    bool StartNextTransition();
    // Brings a transition under way to its end picture at once.
    void FinishTransitionAtOnce();

    const settings::TSaverSetting& settings_;
    settings::TPictureSource* pictures_;
    std::shared_ptr<TPictureDeck> deck_;
    int seat_ = -1;
    QString preparedFile_;  // the picture being prepared or prepared
    // Portrait pairs: the cards that may be shown beside preparedFile_, and
    // the deck position of the one composed beside the picture of the turn.
    std::vector<TPairCandidate> preparedCandidates_;
    QString currentPartner_;
    qsizetype turnPartner_ = -1;
    QString currentFile_;
    picture::TPictureComposer composer_;
    // The file composer_ last composed without failure, as it was read.
    QString composedFile_;
    std::optional<TFileStamp> composedStamp_;
    struct TRecentPicture {
        QString File;
        TShownPicture Shown;
    };
    std::deque<TRecentPicture> recent_;  // newest last, RecentPicturesKept at most
    void KeepRecent();
    TPicturePreparer* preparer_ = nullptr;
    // Reads the place names beside the show; joined (or, stuck, left) when
    // the show goes.
    std::unique_ptr<platform::TOwnedWorker> placeNames_;
    TPicturePreparer::Preparation preparation_;
    // The background picture, read beside the show: the pictures prepared
    // after its arrival are composed on it.
    TPicturePreparer* backgroundReader_ = nullptr;
    TPicturePreparer::Preparation backgroundReading_ = ReadBackgroundPicture;
    bool backgroundAsked_ = false;
    bool firstPictureWaits_ = false;  // for the background, BackgroundPatienceMs at most
    std::optional<QImage> backgroundImage_;
    std::uint8_t backgroundFill_ = 0;  // as TPictureComposer::BackgroundFill, once it arrived
    std::optional<TPictureJob> prepared_;
    QTimer* setAsideTimer_ = nullptr;
    int setAsideInARow_ = 0;  // pictures set aside since one was shown
    // The picture on screen without its caption, while the caption is to go.
    std::optional<QImage> captionless_;
    // The composed picture's pixels under its caption, kept with it.
    picture::TOverlayPixels underCaption_;
    QTimer* captionTimer_ = nullptr;
    // Slow motion: the picture of the turn moves through these once its
    // transition has brought it; the player moves it.
    std::shared_ptr<const TMotionFrames> motionNext_;
    TMotionPlayer* motion_ = nullptr;
    bool stepWaiting_ = false;
    bool starved_ = false;  // a step found nothing it could show
    bool halted_ = false;
    bool nothingReported_ = false;
    bool paused_ = false;
    bool cutNext_ = false;  // the next step shows its picture without a transition
    int normalStep_ = 0;    // the transition's percent per frame, from the settings
};

}  // namespace imagesaver::show
