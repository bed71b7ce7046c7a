#pragma once
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include "show/decode_slot.h"

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace imagesaver::show {

// The pictures of a show as cards, dealt to every monitor from one deck, so
// that monitors side by side do not show the same picture. The list may
// still grow while the show runs (the folders are walked beside it): each
// deal looks at what is known by then.
//
// Shuffled, each different path is one card: every card once per round in
// a random order, never the same card twice in a row on one monitor, and
// never a card that another monitor shows or has on its way while there is
// another to deal. Pictures found during a round join its undealt part, so
// one round covers the whole library. Entries that repeat a path count
// once.
//
// In list order each monitor goes through the list one entry at a time; the
// first monitor leads, and the others keep a fixed share of the list ahead
// of it (the second of two half the list), taken from the lead's position at
// every deal, so slower or faster transitions never let them drift onto the
// lead's picture.
//
// The deck remembers what the table showed, in the order the pictures
// appeared on whichever monitor (the last kHistoryKept of them), so the show
// can step back through it page by page: a page is one picture per monitor.
// A monitor stepped back walks forward through the remembered pictures at
// its own pace (or by a step forward) before it is dealt new ones again.
//
// Portrait pairs: a seat may take a second card beside the one it holds.
// The deck shows the seat the cards that would come next (Peek), set aside
// for it meanwhile; the one it takes (PullForward) is dealt with its card,
// so it is not dealt again in the round (in list order the seat passes over
// it when it gets there). The history remembers a pair by its first card and
// shows it as a pair again.
//
// Pictures the user hid (Hide) are never dealt again, nor shown again from
// the history.
//
// The deck also keeps the show's failures: which cards failed since a
// picture was last shown, so "nothing can be shown" means every card was
// tried, however the rounds fell.
class TPictureDeck {
public:
    // What the deck reads of the list; Count and At may grow between calls,
    // never shrink, and are called on the deck's thread only.
    struct TSource {
        std::function<qsizetype()> Count;      // entries known so far
        std::function<QString(qsizetype)> At;  // entry i, for i < Count()
        std::function<bool()> Complete;        // no entry will be added
    };
    // A list known in full from the start.
    static TSource SourceOfList(const QStringList& list);

    TPictureDeck(TSource source, bool shuffled);

    // How a shuffled round orders its cards: the cards of the lowest Tier
    // left in the round come first; among them each is drawn with a chance
    // in proportion to its Weight (> 0). Every card still comes once a round.
    struct TCardPreference {
        int Tier = 0;
        double Weight = 1;
        bool operator==(const TCardPreference&) const = default;
    };
    using TPreference = std::function<TCardPreference(qsizetype position)>;
    // Asked once per draw for the preference of that draw (so it can follow
    // what is known by then); without one every card is as likely.
    void Prefer(std::function<TPreference()> preferenceOfDraw) { preferenceOfDraw_ = std::move(preferenceOfDraw); }

    // A place at the table for one monitor's show; seats lead in the order
    // they joined. A seat that leaves hands back the cards it held.
    int Join();
    void Leave(int seat);

    // The list position of `seat`'s next picture; no value while the list
    // is empty. The seat holds the card until its turn (Turned) and, when it
    // was shown, for as long as it stays on screen.
    std::optional<qsizetype> Deal(int seat);
    // The card dealt last to `seat` is not wanted after all (the show stepped
    // back before its turn): the seat stands as before that deal, and a new
    // card goes back into the round.
    void Returned(int seat);
    // The card dealt last to `seat` had its turn: it is on that monitor's
    // screen now (and the failures so far are forgotten), or it failed.
    void Turned(int seat, bool shown);
    QString At(qsizetype position) const { return source_.At(position); }

    // Portrait pairs: up to `count` cards that would come to `seat` after
    // the one it holds, in the order they would come (shuffled: drawn as a
    // deal draws). They are set aside for the seat, away from the other
    // seats, until its next deal, turn or return. A card from the history
    // offers the card it was shown beside, if any.
    std::vector<qsizetype> Peek(int seat, int count);
    // `seat` takes `card` (from its last Peek) beside the card it holds: the
    // two come on screen together, and `card` counts as dealt. False when it
    // is not among the cards set aside for the seat.
    bool PullForward(int seat, qsizetype card);

    // Moves the whole table one page back in the history; false when nothing
    // older is remembered. Each seat's next Deal gives its picture of that page.
    bool StepBack();
    // Moves the table one page forward while it is in the history; false
    // when it is not (the next Deal of each seat gives a new card).
    bool StepForward();
    // Whether any seat shows (or is to show) a picture from the history.
    bool InHistory() const { return DeepestPage() >= 0; }
    // How many pictures the history holds.
    qsizetype HistorySize() const { return static_cast<qsizetype>(history_.size()); }
    static constexpr qsizetype kHistoryKept = 1000;

    // Leaves every entry of this path out of every deal and of the history
    // from now on; `hidden` names the paths hidden before the show began.
    void Hide(const QString& path);
    void HideAll(const QStringList& hidden);
    bool IsHidden(const QString& path) const { return hidden_.contains(path); }

    qsizetype Known() const { return source_.Count(); }
    bool Complete() const { return source_.Complete(); }

    // Where the pictures dealt from this deck are decoded: one at a time,
    // whichever monitor they are for.
    const std::shared_ptr<TDecodeSlot>& DecodeSlot() const { return decodeSlot_; }

    // Every card known so far failed since a picture was last shown.
    bool AllFailed() const;
    // ... and the list is complete: nothing in it can be shown.
    bool NoneCanBeShown() const { return AllFailed() && Complete(); }

private:
    struct TSeat {
        int Id = 0;
        qsizetype Last = -1;      // the card dealt last
        qsizetype Coming = -1;    // dealt, its turn still to come
        qsizetype OnScreen = -1;  // shown at its turn, still on screen
        qsizetype ComingPartner = -1;    // pulled forward beside Coming
        qsizetype OnScreenPartner = -1;  // shown beside OnScreen
        std::vector<qsizetype> Peeked;   // set aside for the seat (Peek)
        std::vector<qsizetype> Pulled;   // in order: pulled forward, passed over later
        bool ComingReplayed = false;  // Coming comes from the history
        int Page = -1;     // the history page shown; -1: new cards
        int Pending = -1;  // the page a step back or forward asks for next
        // The seat as it stood before its last deal (Returned).
        qsizetype LastBefore = -1;
        int PageBefore = -1;
        int PendingBefore = -1;
        std::vector<qsizetype> PulledBefore;
    };
    // The card of `seat`'s place on history page `page`; no value when that
    // page holds no card for it.
    std::optional<qsizetype> HistoryCard(int page, const TSeat& seat) const;
    bool PageExists(int page) const;
    int DeepestPage() const;
    bool Dealable(qsizetype position) const;
    void Remember(qsizetype card);
    TSeat* Find(int seat);
    void TakeInNewEntries();
    qsizetype DealShuffled(const TSeat& seat);
    qsizetype DealInOrder(const TSeat& seat);
    // In order: `card`, or the next one on when the seat pulled it forward.
    qsizetype PassPulled(TSeat& seat, qsizetype card);
    // Shuffled: whether `seat` may be dealt `card` now, failed cards aside.
    bool FreeFor(qsizetype card, const TSeat& seat) const;
    // The first entry from `from` on (wrapping) that is not hidden.
    qsizetype NextDealable(qsizetype from) const;
    // How many cards a round has: entries in order, paths shuffled.
    qsizetype RoundLength() const;
    bool HeldElsewhere(qsizetype card, const TSeat& seat) const;
    void Failed(qsizetype position);
    // Takes a card out of undealt_ at random among those `allowed` accepts;
    // no value when it accepts none.
    std::optional<qsizetype> DrawUndealt(const std::function<bool(qsizetype)>& allowed);

    // DrawUndealt with a preference: the slot in undealt_ of the card drawn.
    std::optional<std::size_t> DrawPreferred(const std::function<bool(qsizetype)>& allowed);

    TSource source_;
    bool shuffled_;
    std::function<TPreference()> preferenceOfDraw_;
    std::vector<TSeat> seats_;
    int nextSeat_ = 0;
    qsizetype known_ = 0;          // entries taken in so far
    std::vector<qsizetype> cards_;    // shuffled: the first position of each path
    std::vector<qsizetype> undealt_;  // shuffled: cards not yet dealt this round
    QHash<size_t, qsizetype> pathHashes_;  // shuffled: a card by its path's hash
    std::vector<bool> failed_;        // by list position, since the last picture shown
    qsizetype failedCount_ = 0;
    std::deque<qsizetype> history_;  // cards shown, oldest first
    QHash<qsizetype, qsizetype> partners_;  // the card shown beside a card of the history
    // The history's size when the table first stepped back: pages count back
    // from there, so new cards shown meanwhile do not shift them.
    qsizetype anchor_ = 0;
    qsizetype pageSize_ = 1;  // seats at the table when it stepped back
    QSet<QString> hidden_;
    qsizetype hiddenInList_ = 0;  // list entries (in order) that are hidden
    std::shared_ptr<TDecodeSlot> decodeSlot_ = std::make_shared<TDecodeSlot>();
};

}  // namespace imagesaver::show
