#include "show/picture_preparation.h"

#include "picture/caption_template.h"
#include "picture/photo_metadata.h"
#include "picture/picture_pairs.h"
#include "picture/picture_reading.h"
#include "platform/debug_log.h"
#include "platform/timing_trace.h"
#include "show/scrambled_picture.h"
#include "show/slow_motion_player.h"

#include <QFileInfo>
#include <QLocale>
#include <optional>
#include <utility>
#include <sys/stat.h>

namespace imagesaver::show {

TFileStamp TFileStamp::Of(const QString& path)
{
    struct stat info {};
    if (path.isEmpty() || stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return TFileStamp();
    return TFileStamp{true, static_cast<qint64>(info.st_size),
                      static_cast<qint64>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
}

namespace {

// The caption a template makes of `file`, from the metadata of the file at
// `readable` (the picture itself, or its restored copy).
QString TemplateCaption(const QString& pattern, const QString& file, const QString& readable)
{
    picture::TPhotoMetadata metadata;
    if (picture::CaptionTemplateNeedsMetadata(pattern)) {
        platform::TimingTrace("metadata-begin", file);
        metadata = picture::InterpretMetadata(picture::ReadMetadataFields(readable), QFileInfo(file).fileName());
        platform::TimingTrace("metadata-end", file);
    }
    return picture::PhotoCaption(pattern, metadata, file, QLocale(), QDate::currentDate());
}

void MakeTemplateCaption(TPictureJob& job, const QString& readable)
{
    if (!job.CaptionTemplate.isEmpty())
        job.Composer.CaptionText = TemplateCaption(job.CaptionTemplate, job.File, readable);
}

// Portrait pairs: when the picture is a portrait, the first portrait among
// the candidates composed beside it. False when there is none, or when the
// two cannot be composed (the picture is then laid out alone).
bool LoadPair(TPictureJob& job, const std::atomic<bool>* cancelled, const picture::TReadHold& turn)
{
    // The screen is asked again: one turned since the candidates were dealt
    // shows the picture alone.
    if (job.PairCandidates.empty() || !picture::ScreenTakesPairs(job.Composer.ControlSize)
        || !picture::IsPortrait(picture::ReadUprightSize(job.File, cancelled, turn).value_or(QSize())))
        return false;
    for (std::size_t i = 0; i < job.PairCandidates.size() && !(cancelled && cancelled->load()); ++i) {
        const TPairCandidate& candidate = job.PairCandidates[i];
        if (!picture::IsPortrait(picture::ReadUprightSize(candidate.File, cancelled, turn).value_or(QSize())))
            continue;
        MakeTemplateCaption(job, job.File);
        job.Composer.PartnerCaptionText = job.CaptionTemplate.isEmpty()
                                              ? candidate.Caption
                                              : TemplateCaption(job.CaptionTemplate, candidate.File, candidate.File);
        if (!job.Composer.LoadPicturePair(job.File, candidate.File, cancelled, turn))
            return false;  // laid out alone; the composer logged why
        job.PairedWith = static_cast<int>(i);
        if (platform::DebugLogEnabled())
            platform::DebugLog("runner", QStringLiteral("%1 shown beside %2").arg(candidate.File, job.File));
        return true;
    }
    return false;
}

// The job's turn in its decode slot, held by everything that decodes in it,
// also a decode left to finish alone; the timing record says when the turn
// begins and ends. Empty when there is no slot, or the wait for it gave up
// (which the debug log says).
picture::TReadHold TakeDecodeTurn(const TPictureJob& job, const std::atomic<bool>* cancelled)
{
    if (!job.DecodeSlot)
        return {};
    std::shared_ptr<const TDecodeSlot::THold> turn = TDecodeSlot::TakeShared(job.DecodeSlot, kDecodeTurnPatience, cancelled);
    if (!turn) {
        if (!(cancelled && cancelled->load()))
            platform::DebugLog("runner", QStringLiteral("decoding %1 beside another that takes long").arg(job.File));
        return {};
    }
    platform::TimingTrace("turn-begin", job.File);
    return picture::TReadHold(turn.get(), [turn, file = job.File](const void*) mutable {
        platform::TimingTrace("turn-end", file);
        turn.reset();
    });
}

}  // namespace

static void Record(TPictureJob& job, const picture::TPictureOutcome& outcome)
{
    job.Loaded = bool(outcome);
    job.Failure = outcome ? std::nullopt : std::optional<picture::TPictureFailure>(outcome.Failure());
}

static void ReadAndCompose(TPictureJob& job, const std::atomic<bool>* cancelled)
{
    job.Stamp = TFileStamp::Of(job.File);
    if (!job.Stamp.Exists) {
        if (!job.File.isEmpty())
            platform::DebugLog("runner", QStringLiteral("picture %1 does not exist").arg(job.File));
        return;
    }
    if (std::optional<TShownPicture> shown = std::exchange(job.Shown, std::nullopt); shown && shown->Stamp == job.Stamp) {
        const bool keepCaptionless = job.Composer.KeepCaptionless;
        job.Composer = std::move(shown->Composer);
        job.Composer.KeepCaptionless = keepCaptionless;
        job.UnderCaption = std::move(shown->UnderCaption);
        if (keepCaptionless && !job.UnderCaption.Runs.empty()) {
            QImage captionless = job.Composer.Picture.copy();
            picture::PutOverlay(job.UnderCaption, captionless);
            job.Composer.CaptionlessPicture = std::move(captionless);
        }
        job.Loaded = true;
        platform::TimingTrace("load-reused", job.File);
        return;
    }
    const picture::TReadHold turn = TakeDecodeTurn(job, cancelled);
    platform::TimingTrace("load-begin", job.File);
    if (job.Scrambled) {
        // The plain bytes go to a private temporary file that is gone again
        // before this returns, never to a fixed name in a shared folder.
        if (std::optional<TRestoredPicture> restored = RestoreScrambledPicture(job.File)) {
            MakeTemplateCaption(job, restored->Path());
            Record(job, job.Composer.LoadPictureFile(restored->Path(), cancelled, turn));
        }
    } else if (LoadPair(job, cancelled, turn)) {
        job.Loaded = true;
    } else {
        MakeTemplateCaption(job, job.File);
        Record(job, job.Composer.LoadPictureFile(job.File, cancelled, turn));
    }
    platform::TimingTrace("load-end", job.File);
    if (!job.Loaded && !(cancelled && cancelled->load())) {
        const QString kind = job.Failure ? QStringLiteral(" (%1)").arg(QLatin1String(picture::FailureKindName(job.Failure->Kind)))
                                         : QString();
        platform::DebugLog("runner", QStringLiteral("picture %1 could not be loaded%2").arg(job.File, kind));
    }
}

void ReadBackgroundPicture(TPictureJob& job, const std::atomic<bool>* cancelled)
{
    job.Stamp = TFileStamp::Of(job.File);
    if (!job.Stamp.Exists)
        return;
    const picture::TReadHold turn = TakeDecodeTurn(job, cancelled);
    if (cancelled && cancelled->load())
        return;
    picture::TReadResult read = picture::ReadPictureFile({job.File, job.Composer.ControlColor, QSize(), cancelled, turn});
    if (!read) {
        job.Failure = read.Failure();
        return;
    }
    job.Composer.BackgroundImage = (*std::move(read)).Picture;
    job.Loaded = true;
}

void PreparePicture(TPictureJob& job, const std::atomic<bool>* cancelled)
{
    ReadAndCompose(job, cancelled);
    const std::optional<QImage>& captionless = job.Composer.CaptionlessPicture;
    if (job.Loaded && captionless && job.UnderCaption.Runs.empty())
        job.UnderCaption = picture::OverlayPixels(*captionless, job.Composer.Picture);
    if (job.Loaded && job.MotionSeed && !(cancelled && cancelled->load()))
        job.Motion = PrepareMotion(job.Composer, job.Composer.CaptionlessPicture, job.Composer.ControlSize, *job.MotionSeed);
}

void StampAtTurn(TPictureJob& job, const std::atomic<bool>*)
{
    job.TurnStamp = TFileStamp::Of(job.File);
}

TPicturePreparer::TPicturePreparer(QObject* parent, Preparation prepare)
    : QObject(parent), prepare_(std::move(prepare))
{
}

TPicturePreparer::~TPicturePreparer()
{
    Abandon();
    const auto deadline = std::chrono::steady_clock::now() + platform::TOwnedWorker::kGraceAtEnd;
    for (const std::unique_ptr<platform::TOwnedWorker>& worker : ending_)
        worker->Finish(deadline);
}

void TPicturePreparer::Start(TPictureJob job, Finished finished, Preparation prepare)
{
    if (busy_)
        return;
    busy_ = true;
    finished_ = std::move(finished);
    JoinEnded();
    if (!prepare)
        prepare = prepare_;
    cancelled_ = std::make_shared<std::atomic<bool>>(false);
    handOff_.emplace(this);
    const QString what = QStringLiteral("picture preparation of %1").arg(job.File);
    // The worker owns its job, its cancel flag and its side of the hand-off;
    // it touches nothing of this object's, which may be gone when it ends.
    worker_ = std::make_unique<platform::TOwnedWorker>(
        what, [prepare = std::move(prepare), job = std::make_shared<TPictureJob>(std::move(job)), cancelled = cancelled_,
               handOff = *handOff_, preparer = this] {
            prepare(*job, cancelled.get());
            if (cancelled->load())
                return;  // the job ends here, on this thread
            handOff.Post([preparer, job] { preparer->Deliver(std::move(*job)); });
        });
}

void TPicturePreparer::Deliver(TPictureJob job)
{
    busy_ = false;
    handOff_.reset();
    ending_.push_back(std::move(worker_));
    // Taken out first: `finished` may start the next preparation.
    if (Finished finished = std::exchange(finished_, {}))
        finished(std::move(job));
}

void TPicturePreparer::Abandon()
{
    if (!worker_)
        return;
    cancelled_->store(true);
    handOff_->Close();
    handOff_.reset();
    ending_.push_back(std::move(worker_));
    busy_ = false;
}

void TPicturePreparer::JoinEnded()
{
    std::erase_if(ending_, [](const std::unique_ptr<platform::TOwnedWorker>& worker) { return worker->Done(); });
}

}  // namespace imagesaver::show
