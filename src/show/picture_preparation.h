#pragma once
#include <QObject>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "picture/picture_composer.h"
#include "picture/slow_motion.h"
#include "platform/owned_worker.h"
#include "platform/owner_hand_off.h"
#include "show/decode_slot.h"

namespace imagesaver::show {

struct TMotionFrames;

// The next picture of a show is read, decoded, fitted and composed on a
// worker thread while the current one is on screen, so that its transition
// can start the moment its turn comes.

// What a listed file looked like when it was read: a picture changed, created
// or deleted between its preparation and its turn is noticed by comparing.
struct TFileStamp {
    bool Exists = false;  // a plain file (links followed)
    qint64 Size = 0;
    qint64 ModifiedNs = 0;
    bool operator==(const TFileStamp&) const = default;
    static TFileStamp Of(const QString& path);
};

// The picture on a monitor's screen: the file as it was read and what it was
// composed into.
struct TShownPicture {
    TFileStamp Stamp;
    picture::TPictureComposer Composer;
    // The picture's pixels under its caption (TPictureJob::UnderCaption).
    picture::TOverlayPixels UnderCaption;
};

// Portrait pairs: a card that may be shown beside the job's picture, with
// its caption and its place in the deck.
struct TPairCandidate {
    QString File;
    QString Caption;
    qsizetype Position = -1;
};

// How many of the cards that come next a portrait looks at for a partner.
// Each look reads a file's header (a few kilobytes; a small decode for
// HEIF, AVIF, JPEG XL and RAW), so a dozen stays well inside a picture's
// hold even on a slow disk, and the partner is never far from its place in
// the order. A library of one portrait in three finds one within 8 cards
// 96 % of the time.
constexpr int kPairLookAhead = 8;

// One picture's preparation: the composer carries everything the picture is
// composed with (control size and colour, settings, caption, the previous
// picture) and, afterwards, the result and the composition state that
// follows from it.
struct TPictureJob {
    QString File;
    bool Scrambled = false;  // stored byte-complemented (ImageEncrypt)
    // Not empty: the caption is made from this template and the photo's own
    // metadata (picture/caption_template.h), read with the picture.
    QString CaptionTemplate;
    picture::TPictureComposer Composer;
    TFileStamp Stamp;        // the file as it was when it was read
    bool Loaded = false;     // read and composed without failure
    // Why not, when the file was there but could not be read or composed.
    std::optional<picture::TPictureFailure> Failure;
    bool ReadAgain = false;  // prepared a second time because the file changed
    std::optional<TFileStamp> TurnStamp;  // the file as it was at its turn
    // Where the file is decoded: shared by every monitor's preparations, so
    // they take turns. None: no turns.
    std::shared_ptr<TDecodeSlot> DecodeSlot;
    // The same file on screen now, composed with the same settings: when
    // the file is still as it was then, its composition is taken again
    // instead of decoding it again.
    std::optional<TShownPicture> Shown;
    // Portrait pairs (the composer's layout is Pairs, the screen landscape):
    // the cards that come next, in order. When the picture is a portrait the
    // first portrait among them is composed beside it, and PairedWith is
    // its index.
    std::vector<TPairCandidate> PairCandidates;
    int PairedWith = -1;
    // Slow motion: what the path of the picture's hold is drawn from. The
    // preparation then makes what the hold moves through (show/
    // slow_motion_player.h); none when the picture stays still.
    std::optional<std::uint32_t> MotionSeed;
    std::shared_ptr<const TMotionFrames> Motion;
    // With the composed picture kept without its caption too: the pixels
    // the caption covers, as they are without it. A composition taken again
    // (Shown) is kept without that copy; these make it again, so that its
    // caption can still go, and stays still over a moving picture.
    picture::TOverlayPixels UnderCaption;
};

// Fills `job.TurnStamp`: a look at the file at its turn, which on a stalled
// disk waits as long as a read, so it too runs on the worker.
void StampAtTurn(TPictureJob& job, const std::atomic<bool>* cancelled = nullptr);

// Reads and composes `job.File` into `job.Composer`, on any thread, with the
// caption its template makes from the photo's metadata when it has one. A
// file that is not there is left alone; a scrambled one is restored into a
// private temporary file that is removed again before this returns.
// `cancelled` abandons the work at the next check. The decoding waits for
// its turn in `job.DecodeSlot`, at most kDecodeTurnPatience.
constexpr std::chrono::milliseconds kDecodeTurnPatience{2000};
void PreparePicture(TPictureJob& job, const std::atomic<bool>* cancelled = nullptr);

// Reads the show's background picture `job.File` into
// `job.Composer.BackgroundImage` (on `job.Composer.ControlColor`), on any
// thread, taking its turn in `job.DecodeSlot` as a picture does: the saver's
// package may lie on a share that stalls, and the show's thread must never
// wait for it. Loaded tells whether it was read; Failure why not, when the
// file was there; a file that is not there leaves both unset.
void ReadBackgroundPicture(TPictureJob& job, const std::atomic<bool>* cancelled = nullptr);

// Runs one PreparePicture at a time on a worker thread of its own (an owned
// worker, platform/owned_worker.h), and hands its result back through an
// owner hand-off (platform/owner_hand_off.h). A worker may be stuck in a
// read of a stalled disk for as long as the kernel keeps it there, so
// nothing waits for one long: an abandoned preparation is cancelled, its
// result dropped, and its worker kept until it ends, joined then; at the
// preparer's end a worker that has not ended within the owned worker's
// kGraceAtEnd is left to end on its own, with everything it uses, and named
// in the debug log.
class TPicturePreparer : public QObject {
    Q_OBJECT
public:
    using Finished = std::function<void(TPictureJob job)>;
    using Preparation = std::function<void(TPictureJob& job, const std::atomic<bool>* cancelled)>;

    // `prepare` does the work on the worker (PreparePicture but in tests).
    explicit TPicturePreparer(QObject* parent = nullptr, Preparation prepare = PreparePicture);
    // Abandons a preparation in progress; waits at most kGraceAtEnd.
    ~TPicturePreparer() override;

    // Starts preparing `job` (with `prepare` instead of the preparer's own
    // work when given); `finished` then runs on this object's thread (from
    // its event loop), unless the preparation was abandoned first. Only when
    // not Busy().
    void Start(TPictureJob job, Finished finished, Preparation prepare = {});
    // True from Start until the result is delivered or the preparation is
    // abandoned.
    bool Busy() const { return busy_; }
    // Tells the preparation in progress to stop and drops its result.
    // Returns at once: nothing waits for the worker here, and the next
    // Start may follow at once on a worker of its own.
    void Abandon();

private:
    // Runs on this object's thread with the worker's result.
    void Deliver(TPictureJob job);
    // Joins the workers that have ended since they were set aside.
    void JoinEnded();

    Preparation prepare_;
    Finished finished_;
    bool busy_ = false;
    // The preparation under way: its worker, cancel flag and hand-off.
    std::unique_ptr<platform::TOwnedWorker> worker_;
    std::shared_ptr<std::atomic<bool>> cancelled_;
    std::optional<platform::TOwnerHandOff> handOff_;
    // Workers whose preparation was delivered or abandoned, still ending.
    std::vector<std::unique_ptr<platform::TOwnedWorker>> ending_;
};

}  // namespace imagesaver::show
