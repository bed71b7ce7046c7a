#pragma once
#include <QHash>
#include <QString>
#include <QStringList>

#include "show/decode_slot.h"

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

    // A place at the table for one monitor's show; seats lead in the order
    // they joined. A seat that leaves hands back the cards it held.
    int Join();
    void Leave(int seat);

    // The list position of `seat`'s next picture; no value while the list
    // is empty. The seat holds the card until its turn (Turned) and, when it
    // was shown, for as long as it stays on screen.
    std::optional<qsizetype> Deal(int seat);
    // The card dealt last to `seat` had its turn: it is on that monitor's
    // screen now (and the failures so far are forgotten), or it failed.
    void Turned(int seat, bool shown);
    QString At(qsizetype position) const { return source_.At(position); }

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
    };
    TSeat* Find(int seat);
    void TakeInNewEntries();
    qsizetype DealShuffled(const TSeat& seat);
    qsizetype DealInOrder(const TSeat& seat);
    // How many cards a round has: entries in order, paths shuffled.
    qsizetype RoundLength() const;
    bool HeldElsewhere(qsizetype card, const TSeat& seat) const;
    void Failed(qsizetype position);
    // Takes a card out of undealt_ at random among those `allowed` accepts;
    // no value when it accepts none.
    std::optional<qsizetype> DrawUndealt(const std::function<bool(qsizetype)>& allowed);

    TSource source_;
    bool shuffled_;
    std::vector<TSeat> seats_;
    int nextSeat_ = 0;
    qsizetype known_ = 0;          // entries taken in so far
    std::vector<qsizetype> cards_;    // shuffled: the first position of each path
    std::vector<qsizetype> undealt_;  // shuffled: cards not yet dealt this round
    QHash<size_t, qsizetype> pathHashes_;  // shuffled: a card by its path's hash
    std::vector<bool> failed_;        // by list position, since the last picture shown
    qsizetype failedCount_ = 0;
    std::shared_ptr<TDecodeSlot> decodeSlot_ = std::make_shared<TDecodeSlot>();
};

}  // namespace imagesaver::show
