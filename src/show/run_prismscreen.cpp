#include "show/run_prismscreen.h"

#include "picture/caption_template.h"
#include "picture/gazetteer.h"
#include "picture/picture_layout.h"
#include "picture/picture_pairs.h"
#include "platform/owned_worker.h"
#include "platform/debug_log.h"
#include "platform/random.h"
#include "platform/timing_trace.h"
#include "settings/bgr_color.h"
#include "settings/settings_file.h"
#include "show/show_pictures.h"
#include "transition/prismscreen.h"

#include <QWidget>

#include <algorithm>
#include <exception>
#include <limits>
#include <memory>
#include <random>
#include <thread>
#include <utility>

namespace imagesaver::show {

namespace {

constexpr int kFirstStepMs = 100;
// A show that stays on its picture moves it this long, then holds still.
constexpr int kStillShowMotionMs = 30000;

std::function<std::optional<QString>(const QString&)> CaptionsFrom(const settings::TSettingsFile* file)
{
    if (!file)
        return {};
    // As the saver was opened: the file is not looked at again for each
    // picture on the show's thread, which a saver on a share that stalls
    // would hold.
    return [file](const QString& fileName) { return file->LastReadValue(QStringLiteral("captions"), fileName); };
}

}  // namespace

TRunPrismscreen::TRunPrismscreen(QWidget* owner, bool preview, const settings::TSaverSetting& settings,
                                 settings::TPictureSource* pictures, const settings::TSettingsFile* captions)
    : QObject(owner), IsPreview(preview), CaptionLookup(CaptionsFrom(captions)), settings_(settings), pictures_(pictures)
{
    try {
        Display = new transition::TPrismscreen(owner);
        Display->SetColor(Qt::black);
        Display->SetAlign(transition::alClient);
        Display->SetAutoSize(false);
        Display->SetBgMode(transition::bmNone);
        Display->SetCenter(true);
        Display->SetStretch(false);
        Display->SetStretchFine(false);
        ApplySettings();
        normalStep_ = Display->Step();
        composer_.ShrinkToFit = true;
        composer_.PreviewMode = preview;
        Display->OnComplete = [this](transition::TCustomPrismscreen*) { DisplayComplete(); };
        if (platform::TimingTraceEnabled()) {
            // Each monitor's runner has a seat at the deck: it tells their
            // lines apart.
            Display->OnProgress = [this](transition::TCustomPrismscreen* sender) {
                platform::TimingTrace("frame", QStringLiteral("progress=%1 seat=%2").arg(sender->Progress()).arg(seat_));
            };
            platform::TimingTrace("show-begin", QStringLiteral("interval_ms=%1 width=%2 height=%3")
                                          .arg(StepIntervalMs(settings_.ImageInterval))
                                          .arg(owner->width())
                                          .arg(owner->height()));
        }
        Display->show();
    } catch (const std::exception& error) {
        platform::DebugLog("runner", QStringLiteral("set-up failed: %1").arg(QString::fromLocal8Bit(error.what())));
    }
    if (TemplateCaptions() && picture::CaptionTemplateNeedsPlace(settings_.CaptionTemplate)) {
        // Place names are read once, beside the show, while its first
        // picture is read: by its caption they are there.
        placeNames_ = std::make_unique<platform::TOwnedWorker>(QStringLiteral("place names"),
                                                               [] { picture::TGazetteer::Shared(); });
    }
    preparer_ = new TPicturePreparer(this);
    if (Display != nullptr)
        motion_ = new TMotionPlayer(Display, this);
    captionTimer_ = new QTimer(this);
    captionTimer_->setSingleShot(true);
    connect(captionTimer_, &QTimer::timeout, this, &TRunPrismscreen::HideCaption);
    StepTimer = new QTimer(this);
    StepTimer->setSingleShot(false);
    // A coarse timer may fire up to 5 % early; the pause is a promise.
    StepTimer->setTimerType(Qt::PreciseTimer);
    StepTimer->setInterval(kFirstStepMs);
    connect(StepTimer, &QTimer::timeout, this, &TRunPrismscreen::StepTimerTimer);
    StepTimer->start();
    setAsideTimer_ = new QTimer(this);
    setAsideTimer_->setSingleShot(true);
    connect(setAsideTimer_, &QTimer::timeout, this, &TRunPrismscreen::SetAsideSlowPicture);
    // The first picture is read while the window opens, once the owner has
    // said which deck it deals from; pictures the walk finds later start a
    // show that had none at once.
    QTimer::singleShot(0, this, [this] { PrepareNextPicture(); });
    WhenPicturesFound(pictures_, this, [this] { PicturesFound(); });
}

TRunPrismscreen::~TRunPrismscreen()
{
    if (deck_)
        deck_->Leave(seat_);
}

void TRunPrismscreen::ApplySettings()
{
    composer_.EnlargeToFit = settings_.StetchImage;
    composer_.Layout = picture::LayoutFromNumber(settings_.Layout);
    composer_.FillCropPercent = picture::ClampedCropPercent(settings_.FillCrop);
    Display->SetColor(settings::ColorFromBgr(settings_.BackgroundColor));
    if (const std::optional<TEffectSpeed> speed = SpeedForEffect(settings_.EffectSpeed)) {
        Display->SetStep(speed->Step);
        Display->SetDelay(static_cast<std::uint16_t>(speed->Delay));
    }

    composer_.CaptionPosition = settings_.Position;
    composer_.CaptionX = settings_.X;
    composer_.CaptionY = settings_.Y;
    QFont font(settings_.FontName);
    if (settings_.FontSize > 0)
        font.setPointSize(settings_.FontSize);
    font.setBold(settings_.FontBold);
    font.setItalic(settings_.FontItalic);
    font.setUnderline(settings_.FontUnderline);
    font.setStrikeOut(settings_.FontStrikeout);
    composer_.CaptionFont = font;
    composer_.CaptionColor = settings::ColorFromBgr(settings_.FontColor);
    composer_.BackgroundFill = 0;  // the background picture comes later (StartBackgroundRead)
}

void TRunPrismscreen::StartBackgroundRead()
{
    backgroundAsked_ = true;
    if (IsPreview || settings_.Back_Mode_UseColor || settings_.Back_Image_Filename.isEmpty())
        return;
    // The saver's package, the background with it, may lie on a share that
    // stalls: the picture is read like the show's pictures, on a worker and
    // in its turn at the decode slot. The first picture waits a moment for
    // it, so that without a stall the show looks as if it had been there
    // from the start.
    TPictureJob job;
    job.File = settings_.Back_Image_Filename;
    job.Composer.ControlColor = Display->Color();
    job.DecodeSlot = Deck().DecodeSlot();
    backgroundReader_ = new TPicturePreparer(this, backgroundReading_);
    backgroundReader_->Start(std::move(job), [this](TPictureJob done) { BackgroundRead(std::move(done)); });
    firstPictureWaits_ = true;
    QTimer::singleShot(BackgroundPatienceMs, this, [this] {
        if (firstPictureWaits_)
            platform::DebugLog("runner", QStringLiteral("background picture %1 not read yet: the show starts on the colour")
                                   .arg(settings_.Back_Image_Filename));
        EndBackgroundWait();
    });
}

void TRunPrismscreen::BackgroundRead(TPictureJob job)
{
    if (job.Loaded && job.Composer.BackgroundImage) {
        backgroundImage_ = std::move(job.Composer.BackgroundImage);
        backgroundFill_ = settings_.Back_Image_UseTiled ? 1 : 2;
        composer_.BackgroundImage = backgroundImage_;
        composer_.BackgroundFill = backgroundFill_;
        // What was composed on the colour is not taken again.
        composedStamp_.reset();
        recent_.clear();
    } else if (job.Failure) {
        platform::DebugLog("runner", QStringLiteral("background picture %1 not used: %2")
                               .arg(settings_.Back_Image_Filename, job.Failure->Text()));
    } else {
        platform::DebugLog("runner", QStringLiteral("background picture %1 is not a file: not used")
                               .arg(settings_.Back_Image_Filename));
    }
    EndBackgroundWait();
}

void TRunPrismscreen::EndBackgroundWait()
{
    if (!std::exchange(firstPictureWaits_, false) || halted_)
        return;
    PrepareNextPicture();
    // A step that came meanwhile waits for that picture, or, with none
    // listed yet, finds none as it would have then.
    if (stepWaiting_ && !preparer_->Busy()) {
        stepWaiting_ = false;
        setAsideTimer_->stop();
        TakeStep();
    }
}

void TRunPrismscreen::JoinDeck(std::shared_ptr<TPictureDeck> deck)
{
    if (deck_)
        deck_->Leave(seat_);
    deck_ = std::move(deck);
    seat_ = deck_->Join();
}

TPictureDeck& TRunPrismscreen::Deck()
{
    if (!deck_)
        JoinDeck(MakeShowDeck(settings_, pictures_));
    return *deck_;
}

void TRunPrismscreen::PicturesFound()
{
    if (Display == nullptr || halted_)
        return;
    if (!starved_) {
        PrepareNextPicture();  // the first picture, ready for the first step
        return;
    }
    starved_ = false;
    StepTimerTimer();
}

void TRunPrismscreen::StepTimerTimer()
{
    StepTimer->stop();
    if (paused_ && !cutNext_)
        return;
    captionTimer_->stop();
    StepTimer->setInterval(StepIntervalMs(settings_.ImageInterval));
    if (Display == nullptr || halted_)
        return;
    platform::TimingTrace("step");
    starved_ = false;
    PrepareNextPicture();
    if (preparer_->Busy() || firstPictureWaits_) {
        WaitForPicture();  // PictureReady takes the step
        return;
    }
    TakeStep();
}

void TRunPrismscreen::TakeStep()
{
    if (prepared_ && !prepared_->TurnStamp) {
        // Whether the file changed since it was read is asked on the worker:
        // on a stalled disk even that look waits, and the show's thread
        // must stay free to end the show.
        TPictureJob job = std::move(*prepared_);
        prepared_.reset();
        preparer_->Start(std::move(job), [this](TPictureJob done) { PictureReady(std::move(done)); }, StampAtTurn);
        WaitForPicture();
        return;
    }
    const TTurn turn = ShowPreparedPicture();
    if (turn == TTurn::ReadAgain)
        return;
    if (turn == TTurn::NoPicture) {
        // Nothing listed so far: the background stays until the first
        // picture is found.
        starved_ = true;
        if (Deck().Complete())
            ReportNothingToShow();
        return;
    }
    const bool shown = turn == TTurn::Loaded && StartNextTransition();
    if (shown && turnPartner_ >= 0)
        Deck().PullForward(seat_, turnPartner_);
    Deck().Turned(seat_, shown);
    if (shown) {
        setAsideInARow_ = 0;
        NoteShowing();  // the transition's end arms the timer
        if (OnPictureShown)
            OnPictureShown(currentFile_, currentPartner_);
    } else
        AfterFailedTurn();
}

void TRunPrismscreen::AfterFailedTurn()
{
    TPictureDeck& deck = Deck();
    if (!deck.AllFailed()) {
        // What is on screen stays until the next picture that can be shown
        // is ready; no pause for a picture that never came.
        PrepareNextPicture();
        if (preparer_->Busy()) {
            WaitForPicture();  // PictureReady takes the step
            return;
        }
    }
    if (deck.NoneCanBeShown())
        ReportNothingToShow();
    // Every picture found so far failed: they are tried again after the
    // pause (a missing disk may come back), or at once when more are found.
    // Interval 0 means "stay": nothing comes next.
    starved_ = true;
    const int interval = StepIntervalMs(settings_.ImageInterval);
    if (interval > 0) {
        StepTimer->start();
        PrepareNextPicture();
    }
}

void TRunPrismscreen::DisplayComplete()
{
    // One line per finished transition: long runs count them against the
    // "style" lines of the starts.
    if (platform::DebugLogEnabled())
        platform::DebugLog("runner", QStringLiteral("transition complete"));
    platform::TimingTrace("transition-end", QStringLiteral("seat=%1").arg(seat_));
    if (captionless_ && !halted_ && settings_.CaptionSeconds > 0)
        captionTimer_->start(StepIntervalMs(settings_.CaptionSeconds));
    if (motionNext_ && motion_ != nullptr && !halted_) {
        const int hold = StepTimer->interval() > 0 ? StepTimer->interval() : kStillShowMotionMs;
        motion_->Begin(std::move(motionNext_), hold);
    }
    // Interval 0 keeps the show on its picture; a Qt timer of interval 0
    // would instead fire at once, again and again. Paused, the next picture
    // is still read, ready for a step.
    if (StepTimer->interval() > 0 && !halted_) {
        if (!paused_)
            StepTimer->start();
        PrepareNextPicture();
    }
}

void TRunPrismscreen::SetPaused(bool paused)
{
    if (paused == paused_ || halted_)
        return;
    paused_ = paused;
    if (motion_ != nullptr)
        motion_->SetPaused(paused);
    platform::TimingTrace(paused ? "paused" : "resumed", QStringLiteral("seat=%1").arg(seat_));
    if (paused) {
        StepTimer->stop();
        return;
    }
    // A step that waits for its picture, or a transition under way, arms
    // the timer when it is done.
    if (!stepWaiting_ && Display != nullptr && !Display->InTransition() && StepTimer->interval() > 0)
        StepTimer->start();
}

void TRunPrismscreen::FinishTransitionAtOnce()
{
    if (Display == nullptr || !Display->InTransition())
        return;
    try {
        // The frame of the transition's end is the picture it brought.
        Display->SetProgress(Display->Reverse() ? 0 : 100);
        Display->StopTransition();
        platform::TimingTrace("transition-finished", QStringLiteral("seat=%1").arg(seat_));
    } catch (const std::exception& error) {
        platform::DebugLog("runner", QStringLiteral("finishing the transition failed: %1").arg(error.what()));
    }
}

void TRunPrismscreen::StepNow()
{
    if (Display == nullptr || halted_)
        return;
    FinishTransitionAtOnce();
    cutNext_ = true;
    if (stepWaiting_)
        return;  // the step under way shows its picture when it is ready
    StepTimerTimer();
}

void TRunPrismscreen::ReturnPrepared()
{
    if (halted_)
        return;
    if (preparer_->Busy())
        preparer_->Abandon();
    prepared_.reset();
    if (stepWaiting_) {
        stepWaiting_ = false;
        setAsideTimer_->stop();
    }
    if (deck_)
        deck_->Returned(seat_);
}

void TRunPrismscreen::PrepareNextPicture()
{
    if (Display == nullptr || halted_ || prepared_ || preparer_->Busy())
        return;
    try {
        if (!backgroundAsked_)
            StartBackgroundRead();
        if (firstPictureWaits_)
            return;
        // The same choice, from the same re-seeded source, as a step that
        // loaded its picture itself would make.
        platform::RandomizeFromClock();
        TPictureDeck& deck = Deck();
        const std::optional<qsizetype> position = deck.Deal(seat_);
        if (!position)
            return;
        preparedFile_ = deck.At(*position);
        preparedCandidates_.clear();
        if (composer_.Layout == picture::TPictureLayout::Pairs && !settings_.ImageEncrypt
            && picture::ScreenTakesPairs(Display->DeviceSize())) {
            for (qsizetype card : deck.Peek(seat_, kPairLookAhead))
                preparedCandidates_.push_back(TPairCandidate{deck.At(card), CaptionFor(deck.At(card)), card});
        }
        PrepareTurn(preparedFile_, false);
    } catch (const std::exception& error) {
        platform::DebugLog("runner", QStringLiteral("preparing failed: %1").arg(QString::fromLocal8Bit(error.what())));
    }
}

void TRunPrismscreen::PrepareTurn(const QString& file, bool readAgain)
{
    // Everything the picture is composed with is fixed here, on the main
    // thread: settings, caption, control size and colour, previous picture.
    TPictureJob job;
    job.File = file;
    job.Scrambled = settings_.ImageEncrypt;
    job.ReadAgain = readAgain;
    job.Composer = composer_;
    // Pictures are composed in the screen's device pixels, so a HiDPI
    // monitor shows them pixel for pixel.
    job.Composer.ControlSize = Display->DeviceSize();
    job.Composer.PixelRatio = Display->devicePixelRatioF();
    job.Composer.ControlColor = Display->Color();
    job.Composer.CaptionText = CaptionFor(file);
    if (TemplateCaptions()) {
        // Made on the worker, from the photo's own metadata; a saver that
        // places no captions shows them at the foot of the screen.
        job.CaptionTemplate = settings_.CaptionTemplate;
        job.Composer.CaptionText.clear();
        job.Composer.CaptionPosition = settings_.Position != 0 ? settings_.Position : 3;
        job.Composer.CaptionOutline = true;
        job.Composer.KeepCaptionless = settings_.CaptionSeconds > 0;
    }
    if (settings_.SlowMotion) {
        // The worker may not touch the process's random source: the path is
        // drawn from a seed taken from it now. The caption stays still over
        // the moving picture, so the picture is kept without it too.
        job.MotionSeed = static_cast<std::uint32_t>(platform::Random(0x7FFFFFFF));
        job.Composer.KeepCaptionless = true;
    }
    job.DecodeSlot = Deck().DecodeSlot();
    job.PairCandidates = preparedCandidates_;
    // A composition is taken again only as the same pair, or alone when
    // nothing may come beside it.
    const QString partner = preparedCandidates_.size() == 1 ? preparedCandidates_.front().File : QString();
    const bool samePair = preparedCandidates_.size() <= 1;
    // The file composed last, dealt again and composed the same way: the
    // preparation takes that composition again when the file is unchanged
    // (a one-picture show would otherwise decode its picture every turn).
    // Random placement would put it elsewhere, and a picture padded to the
    // larger one before it is composed without that padding the second time.
    const bool padded = composer_.BackgroundFill == 0 && !composer_.PreviewMode
                        && (!composer_.PreviousPictureSize || *composer_.PreviousPictureSize != composer_.Picture.size());
    if (!readAgain && !TemplateCaptions() && composedStamp_ && composedFile_ == file && !job.Composer.RandomPosition && !padded
        && samePair && composer_.PartnerFile == partner
        && composer_.ControlSize == job.Composer.ControlSize && composer_.PixelRatio == job.Composer.PixelRatio
        && composer_.ControlColor == job.Composer.ControlColor && composer_.CaptionText == job.Composer.CaptionText)
        job.Shown = TShownPicture{*composedStamp_, composer_, underCaption_};
    // A picture shown a little earlier (a step back): its composition again.
    // Padded to the picture it followed then, the padding is the background
    // colour, as the cut that steps to it shows it anyway.
    if (!job.Shown && !readAgain && !TemplateCaptions() && !job.Composer.RandomPosition) {
        for (const TRecentPicture& recent : recent_) {
            const picture::TPictureComposer& kept = recent.Shown.Composer;
            if (recent.File == file && samePair && kept.PartnerFile == partner && kept.ControlSize == job.Composer.ControlSize
                && kept.PixelRatio == job.Composer.PixelRatio && kept.ControlColor == job.Composer.ControlColor
                && kept.CaptionText == job.Composer.CaptionText)
                job.Shown = recent.Shown;
        }
    }
    if (job.Composer.RandomPosition) {
        // The worker may not touch the process's random source: placement
        // draws from a generator seeded from it now.
        auto generator = std::make_shared<std::mt19937>(static_cast<std::uint32_t>(platform::Random(0x7FFFFFFF)));
        job.Composer.PlacementRandom = [generator](int n) {
            return n <= 0 ? 0 : std::uniform_int_distribution<int>(0, n - 1)(*generator);
        };
    }
    preparer_->Start(std::move(job), [this](TPictureJob done) { PictureReady(std::move(done)); }, preparation_);
}

void TRunPrismscreen::PictureReady(TPictureJob job)
{
    prepared_ = std::move(job);
    if (stepWaiting_ && !halted_) {
        stepWaiting_ = false;
        setAsideTimer_->stop();
        TakeStep();
    }
}

void TRunPrismscreen::WaitForPicture()
{
    stepWaiting_ = true;
    setAsideTimer_->start(SetAsideAfterMs(settings_.ImageInterval, SetAsideFloorMs, setAsideInARow_));
}

void TRunPrismscreen::SetAsideSlowPicture()
{
    if (!stepWaiting_ || halted_ || !preparer_->Busy())
        return;
    // With nothing else to show, the slow picture is still the best wait.
    if (Deck().Known() < 2) {
        setAsideTimer_->start();
        return;
    }
    platform::DebugLog("runner", QStringLiteral("picture %1 not ready %2 ms after its turn: set aside")
                           .arg(preparedFile_).arg(setAsideTimer_->interval()));
    // A decode that looks at its flag stops here; one inside a library call
    // that cannot stop finishes alone and drops its result.
    preparer_->Abandon();
    prepared_.reset();
    stepWaiting_ = false;
    ++setAsideInARow_;
    currentFile_ = preparedFile_;
    currentPartner_.clear();
    Deck().Turned(seat_, false);
    AfterFailedTurn();
}

TRunPrismscreen::TTurn TRunPrismscreen::ShowPreparedPicture()
{
    turnPartner_ = -1;
    if (!prepared_)
        return TTurn::NoPicture;
    TPictureJob job = std::move(*prepared_);
    prepared_.reset();
    currentFile_ = preparedFile_;
    currentPartner_.clear();
    // The turn belongs to this file whatever happened to it since it was
    // read: gone means missing, changed means read again (once).
    const TFileStamp now = job.TurnStamp.value_or(TFileStamp());
    if (!now.Exists) {
        if (job.Stamp.Exists)
            platform::DebugLog("runner", QStringLiteral("picture %1 is gone").arg(job.File));
        return TTurn::NotLoaded;
    }
    // A picture prepared on the colour before the background picture
    // arrived is composed again on it.
    const bool stale = now != job.Stamp || job.Composer.ControlSize != Display->DeviceSize()
                       || job.Composer.PixelRatio != Display->devicePixelRatioF()
                       || job.Composer.ControlColor != Display->Color() || job.Composer.BackgroundFill != backgroundFill_;
    if (stale && !job.ReadAgain) {
        platform::DebugLog("runner", QStringLiteral("picture %1 changed since it was read: reading it again").arg(job.File));
        PrepareTurn(job.File, true);
        WaitForPicture();
        return TTurn::ReadAgain;
    }
    turnPartner_ = job.Loaded && job.PairedWith >= 0
                       ? job.PairCandidates[static_cast<std::size_t>(job.PairedWith)].Position
                       : -1;
    composer_ = std::move(job.Composer);
    composer_.PlacementRandom = nullptr;
    // Prepared before the background picture arrived, the picture is on the
    // colour; the pictures after it are composed on the background.
    const bool beforeBackground = composer_.BackgroundFill != backgroundFill_;
    composer_.BackgroundImage = backgroundImage_;
    composer_.BackgroundFill = backgroundFill_;
    captionTimer_->stop();
    if (job.Loaded)
        currentPartner_ = composer_.PartnerFile;
    captionless_ = std::move(composer_.CaptionlessPicture);
    underCaption_ = std::move(job.UnderCaption);
    composer_.CaptionlessPicture.reset();
    if (settings_.CaptionSeconds <= 0)
        captionless_.reset();  // kept for the motion's sake only
    motionNext_ = std::move(job.Motion);
    composedFile_ = job.File;
    composedStamp_ = job.Loaded && !beforeBackground ? std::optional<TFileStamp>(job.Stamp) : std::nullopt;
    KeepRecent();
    // A picture that could not be read leaves the composed picture as it
    // was; the transition then shows it again.
    // A moving picture's transition brings the first frame of its path.
    const QImage& incoming = motionNext_ ? motionNext_->StartFrame : composer_.Picture;
    if (incoming.cacheKey() != Display->Picture().cacheKey())
        Display->SetPicture(incoming);
    return job.Loaded ? TTurn::Loaded : TTurn::NotLoaded;
}

void TRunPrismscreen::KeepRecent()
{
    if (RecentPicturesKept <= 0 || !composedStamp_)
        return;
    std::erase_if(recent_, [this](const TRecentPicture& recent) { return recent.File == composedFile_; });
    TShownPicture shown{*composedStamp_, composer_, underCaption_};
    // Kept without the size it was padded against: what follows it when it
    // is taken again is padded to it as shown.
    shown.Composer.PreviousPictureSize.reset();
    shown.Composer.PlacementRandom = nullptr;
    recent_.push_back(TRecentPicture{composedFile_, std::move(shown)});
    while (static_cast<int>(recent_.size()) > RecentPicturesKept)
        recent_.pop_front();
}

void TRunPrismscreen::NoteShowing()
{
    if (!nothingReported_)
        return;
    nothingReported_ = false;
    if (OnShowing)
        OnShowing();
}

void TRunPrismscreen::ReportNothingToShow()
{
    if (nothingReported_ || !OnNothingToShow)
        return;
    nothingReported_ = true;
    const auto listed = static_cast<int>(std::min<qsizetype>(Deck().Known(), std::numeric_limits<int>::max()));
    platform::DebugLog("runner", QStringLiteral("nothing to show: %1 entries listed, none could be shown").arg(listed));
    OnNothingToShow(listed);
}

QString TRunPrismscreen::CaptionFor(const QString& file) const
{
    const TCaptionRule rule{settings_.ForceHide, settings_.Position, IsPreview};
    return CaptionForPicture(file, rule, CaptionLookup);
}

bool TRunPrismscreen::TemplateCaptions() const
{
    return !settings_.CaptionTemplate.isEmpty() && !settings_.ForceHide && !IsPreview;
}

void TRunPrismscreen::HideCaption()
{
    if (!captionless_ || halted_ || Display == nullptr || Display->InTransition())
        return;
    if (motion_ != nullptr && motion_->Holding()) {
        motion_->DropCaption();
        captionless_.reset();
        return;
    }
    // Without its caption the picture is the same picture of the same size,
    // so nothing else moves.
    if (!Display->ReplaceShownFrame(*captionless_))
        platform::DebugLog("runner", QStringLiteral("caption of %1 left on screen").arg(currentFile_));
    captionless_.reset();
}

bool TRunPrismscreen::StartNextTransition()
{
    // The step comes first: the held picture's motion ends where it is, and
    // the transition starts from that frame.
    if (motion_ != nullptr)
        motion_->Stop();
    try {
        if (Display->InTransition())
            Display->StopTransition();
        // A step the user asked for answers at once: a cut, in one frame.
        const bool cut = std::exchange(cutNext_, false);
        const int style = cut ? 0 : ChooseTransitionStyle(settings_.EnabledTransitions);
        Display->SetStep(cut ? 100 : normalStep_);
        composer_.RandomPosition = settings_.RandomPosition;
        Display->SetStyle(style);
        if (const std::optional<bool> reverse = ChooseReverse(settings_.AllowReverseTransition))
            Display->SetReverse(*reverse);
        if (settings_.ClearOldImage) {
            Display->ClearScreen();
            Display->repaint();
        }
        if (Display->Picture().isNull())
            return false;
        if (platform::DebugLogEnabled())
            platform::DebugLog("runner", QStringLiteral("%1: style %2%3").arg(currentFile_).arg(style)
                                   .arg(Display->Reverse() ? QStringLiteral(" reversed") : QString()));
        platform::TimingTrace("transition-begin", QStringLiteral("style=%1 step=%2 delay=%3 seat=%4")
                                            .arg(style)
                                            .arg(Display->Step())
                                            .arg(Display->Delay())
                                            .arg(seat_));
        Display->StartTransition();
        return true;
    } catch (const std::exception& error) {
        platform::DebugLog("runner", QStringLiteral("transition failed: %1").arg(QString::fromLocal8Bit(error.what())));
        return false;
    }
}

void TRunPrismscreen::Halt()
{
    halted_ = true;
    stepWaiting_ = false;
    if (setAsideTimer_ != nullptr)
        setAsideTimer_->stop();
    if (deck_)
        deck_->Leave(seat_);
    if (preparer_ != nullptr)
        preparer_->Abandon();
    if (backgroundReader_ != nullptr)
        backgroundReader_->Abandon();
    firstPictureWaits_ = false;
    if (Display != nullptr) {
        try {
            Display->StopTransition();
        } catch (const std::exception& error) {
            platform::DebugLog("show", QStringLiteral("stopping the transition failed: %1").arg(error.what()));
        }
    }
    if (StepTimer != nullptr)
        StepTimer->stop();
    if (motion_ != nullptr)
        motion_->Stop();
    if (captionTimer_ != nullptr)
        captionTimer_->stop();
}

}  // namespace imagesaver::show
