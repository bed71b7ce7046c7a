#include "show/run_prismscreen.h"

#include "platform/debug_log.h"
#include "platform/random.h"
#include "platform/timing_trace.h"
#include "settings/settings_file.h"
#include "settings/settings_location.h"
#include "show/scrambled_picture.h"
#include "show/screen_plan.h"
#include "transition/prismscreen.h"

#include <QFileInfo>
#include <QWidget>

#include <algorithm>
#include <exception>

namespace {

constexpr int kFirstStepMs = 100;

QColor ColorFromBgr(std::int32_t value)
{
    const auto v = static_cast<std::uint32_t>(value);
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

std::optional<QString> CaptionFromSettingsFile(const QString& fileName)
{
    if (!SettingsFile || !SettingsFile->HasKey(QStringLiteral("captions"), fileName))
        return std::nullopt;
    return SettingsFile->ReadText(QStringLiteral("captions"), fileName, QString());
}

}  // namespace

TRunPrismscreen::TRunPrismscreen(QWidget* owner, bool preview, const TSaverSetting& settings)
    : QObject(owner), IsPreview(preview), CaptionLookup(CaptionFromSettingsFile), settings_(settings)
{
    try {
        Display = new TPrismscreen(owner);
        Display->SetColor(Qt::black);
        Display->SetAlign(alClient);
        Display->SetAutoSize(false);
        Display->SetBgMode(bmNone);
        Display->SetCenter(true);
        Display->SetStretch(false);
        Display->SetStretchFine(false);
        ApplySettings();
        Display->ShrinkToFit = true;
        if (preview)
            Display->PreviewMode = true;
        Display->OnComplete = [this](TCustomPrismscreen*) { DisplayComplete(); };
        if (TimingTraceEnabled()) {
            Display->OnProgress = [](TCustomPrismscreen* sender) {
                TimingTrace("frame", QStringLiteral("progress=%1").arg(sender->Progress()));
            };
            TimingTrace("show-begin", QStringLiteral("interval_ms=%1 width=%2 height=%3")
                                          .arg(StepIntervalMs(settings_.ImageInterval))
                                          .arg(owner->width())
                                          .arg(owner->height()));
        }
        Display->show();
    } catch (const std::exception& error) {
        DebugLog("runner", QStringLiteral("set-up failed: %1").arg(QString::fromLocal8Bit(error.what())));
    }
    StepTimer = new QTimer(this);
    StepTimer->setSingleShot(false);
    StepTimer->setInterval(kFirstStepMs);
    connect(StepTimer, &QTimer::timeout, this, &TRunPrismscreen::StepTimerTimer);
    StepTimer->start();
}

void TRunPrismscreen::ApplySettings()
{
    UseMediaPlayerForMp3 = settings_.MediaPlayerMp3;
    Display->EnlargeToFit = settings_.StetchImage;
    Display->SetColor(ColorFromBgr(settings_.BackgroundColor));
    if (const std::optional<TEffectSpeed> speed = SpeedForEffect(settings_.EffectSpeed)) {
        Display->SetStep(speed->Step);
        Display->SetDelay(static_cast<std::uint16_t>(speed->Delay));
    }

    Display->CaptionPosition = settings_.Position;
    Display->CaptionX = settings_.X;
    Display->CaptionY = settings_.Y;
    QFont font(settings_.FontName);
    if (settings_.FontSize > 0)
        font.setPointSize(settings_.FontSize);
    font.setBold(settings_.FontBold);
    font.setItalic(settings_.FontItalic);
    font.setUnderline(settings_.FontUnderline);
    font.setStrikeOut(settings_.FontStrikeout);
    Display->CaptionFont = font;
    Display->CaptionColor = ColorFromBgr(settings_.FontColor);

    Display->BackgroundFill = 0;
    if (IsPreview || settings_.Back_Mode_UseColor || !QFileInfo(settings_.Back_Image_Filename).isFile())
        return;
    try {
        QImage background;
        Display->ReadPictureFile(background, settings_.Back_Image_Filename);
        Display->BackgroundImage = std::move(background);
        Display->BackgroundFill = settings_.Back_Image_UseTiled ? 1 : 2;
    } catch (const std::exception& error) {
        Display->BackgroundFill = 0;
        DebugLog("runner", QStringLiteral("background picture %1 not used: %2")
                               .arg(settings_.Back_Image_Filename, QString::fromLocal8Bit(error.what())));
    }
}

void TRunPrismscreen::BeginSequenceAt(int monitor)
{
    sequence_.SequenceIndex = FirstSequenceIndex(monitor, static_cast<int>(settings_.PictureList.size()));
}

void TRunPrismscreen::StepTimerTimer()
{
    StepTimer->stop();
    const int interval = StepIntervalMs(settings_.ImageInterval);
    StepTimer->setInterval(interval);
    if (Display == nullptr)
        return;
    TimingTrace("step");
    const bool loaded = LoadNextPicture();
    const bool started = StartNextTransition();
    NoteStepResult(loaded && started);
    // A step that started nothing (the first pictures missing or unreadable)
    // tries the next picture after the pause instead of halting for good. An
    // empty list has nothing to try, and interval 0 means "stay".
    if (!started && !Display->InTransition() && !StepTimer->isActive() && interval > 0
        && !settings_.PictureList.isEmpty())
        StepTimer->start();
}

void TRunPrismscreen::DisplayComplete()
{
    // One line per finished transition: long runs count them against the
    // "style" lines of the starts.
    if (DebugLogEnabled())
        DebugLog("runner", QStringLiteral("transition complete"));
    TimingTrace("transition-end");
    // Interval 0 keeps the show on its picture; a Qt timer of interval 0
    // would instead fire at once, again and again.
    if (StepTimer->interval() > 0)
        StepTimer->start();
}

bool TRunPrismscreen::LoadNextPicture()
{
    try {
        RandomizeFromClock();
        sequence_.Next(settings_.PictureList, settings_.RandomImage);
        const QString& file = sequence_.CurrentFile;
        if (file.isEmpty() || !QFileInfo(file).isFile()) {
            if (!file.isEmpty())
                DebugLog("runner", QStringLiteral("picture %1 does not exist").arg(file));
            return false;
        }
        UpdateCaption();
        TimingTrace("load-begin", file);
        bool loaded = false;
        if (settings_.ImageEncrypt)
            loaded = LoadScrambledPicture(file);
        else if (!(loaded = Display->LoadPictureFile(file)))
            DebugLog("runner", QStringLiteral("picture %1 could not be loaded").arg(file));
        TimingTrace("load-end", file);
        return loaded;
    } catch (const std::exception& error) {
        DebugLog("runner", QStringLiteral("loading failed: %1").arg(QString::fromLocal8Bit(error.what())));
    }
    return false;
}

void TRunPrismscreen::UpdateCaption()
{
    Display->CaptionText.clear();
    const TCaptionRule rule{settings_.ForceHide, settings_.Position, IsPreview};
    Display->CaptionText = CaptionForPicture(sequence_.CurrentFile, rule, CaptionLookup, FileNameNoExt);
    if (!Display->CaptionText.isEmpty())
        Display->update();
}

bool TRunPrismscreen::LoadScrambledPicture(const QString& path)
{
    // The plain bytes go to a private temporary file that is gone again
    // before this returns, never to a fixed name in a shared folder.
    std::optional<TRestoredPicture> restored = RestoreScrambledPicture(path);
    if (!restored)
        return false;
    if (Display->LoadPictureFile(restored->Path()))
        return true;
    DebugLog("runner", QStringLiteral("scrambled picture %1 could not be loaded").arg(path));
    return false;
}

void TRunPrismscreen::NoteStepResult(bool shown)
{
    if (shown) {
        failedSteps_ = 0;
        if (nothingReported_) {
            nothingReported_ = false;
            if (OnShowing)
                OnShowing();
        }
        return;
    }
    ++failedSteps_;
    if (nothingReported_ || !OnNothingToShow)
        return;
    const QStringList& list = settings_.PictureList;
    // A whole round without a picture means none can be shown; when not
    // one entry is a file that is plain from the first step.
    const bool roundFailed = failedSteps_ >= TPictureSequence::RoundLength(list, settings_.RandomImage);
    const bool noFiles = failedSteps_ == 1
                         && std::none_of(list.begin(), list.end(), [](const QString& entry) {
                                return QFileInfo(entry).isFile();
                            });
    if (roundFailed || noFiles) {
        nothingReported_ = true;
        DebugLog("runner", QStringLiteral("nothing to show: %1 entries listed, none could be shown")
                               .arg(list.size()));
        OnNothingToShow(static_cast<int>(list.size()));
    }
}

bool TRunPrismscreen::StartNextTransition()
{
    if (settings_.PictureList.isEmpty())
        return false;
    try {
        if (Display->InTransition())
            Display->StopTransition();
        const int style = ChooseTransitionStyle(settings_.EnabledTransitions);
        Display->RandomPosition = settings_.RandomPosition;
        Display->SetStyle(style);
        if (const std::optional<bool> reverse = ChooseReverse(settings_.AllowReverseTransition))
            Display->SetReverse(*reverse);
        if (settings_.ClearOldImage) {
            Display->ClearScreen();
            Display->repaint();
        }
        if (Display->Picture().isNull())
            return false;
        if (DebugLogEnabled())
            DebugLog("runner", QStringLiteral("%1: style %2%3").arg(sequence_.CurrentFile).arg(style)
                                   .arg(Display->Reverse() ? QStringLiteral(" reversed") : QString()));
        TimingTrace("transition-begin", QStringLiteral("style=%1 step=%2 delay=%3")
                                            .arg(style)
                                            .arg(Display->Step())
                                            .arg(Display->Delay()));
        Display->StartTransition();
        return true;
    } catch (const std::exception& error) {
        DebugLog("runner", QStringLiteral("transition failed: %1").arg(QString::fromLocal8Bit(error.what())));
        return false;
    }
}

void TRunPrismscreen::Halt()
{
    if (Display != nullptr) {
        try {
            Display->StopTransition();
        } catch (const std::exception& error) {
            DebugLog("show", QStringLiteral("stopping the transition failed: %1").arg(error.what()));
        }
    }
    if (StepTimer != nullptr)
        StepTimer->stop();
}
