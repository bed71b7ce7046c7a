/*
 * Deals positions in the picture source (cards) to several seats, one per monitor, so that seats
 * avoid showing the same picture at once. TakeInNewEntries takes in entries appended to the source
 * since the last deal. Shuffled, cards_ holds every distinct, unhidden card and undealt_ what is
 * left of the current round; in order, seats walk the list, the first seat leading and the others
 * spread round it. A seat's card passes through Deal, then Peek and PullForward for a partner if
 * wanted, then Turned or Returned, which commit or undo the deal from the snapshots Deal took.
 * Shown cards enter a capped history that StepBack and StepForward page through, one card per seat
 * per page.
 */
#include "show/picture_deck.h"

#include "platform/random.h"

#include <algorithm>
#include <limits>

namespace imagesaver::show {

// The list is captured by value, so the source does not follow later changes to the caller's list.
TPictureDeck::TSource TPictureDeck::SourceOfList(const QStringList& list)
{
    return TSource{[list] { return list.size(); }, [list](qsizetype i) { return list.at(i); }, [] { return true; }};
}

TPictureDeck::TPictureDeck(TSource source, bool shuffled) : source_(std::move(source)), shuffled_(shuffled) {}

// Ids only grow and are never reused, so an id kept after Leave finds no seat. The order in seats_
// is the join order: the first seat is the lead when dealing in order, and a seat's index is its
// rank in DealInOrder and HistoryCard.
int TPictureDeck::Join()
{
    TSeat seat;
    seat.Id = nextSeat_;
    seats_.push_back(std::move(seat));
    return nextSeat_++;
}

// Removing the first seat makes the next one the lead, and every rank behind it moves down by one.
void TPictureDeck::Leave(int seat)
{
    seats_.erase(std::remove_if(seats_.begin(), seats_.end(), [seat](const TSeat& s) { return s.Id == seat; }),
                 seats_.end());
}

// The pointer points into seats_, which Join and Leave can move. It is used only within one call.
TPictureDeck::TSeat* TPictureDeck::Find(int seat)
{
    const auto it = std::find_if(seats_.begin(), seats_.end(), [seat](const TSeat& s) { return s.Id == seat; });
    return it == seats_.end() ? nullptr : &*it;
}

// Returns nullopt for an unknown seat, or when no card can be dealt.
std::optional<qsizetype> TPictureDeck::Deal(int seat)
{
    TSeat* taker = Find(seat);
    if (taker == nullptr)
        return std::nullopt;
    TakeInNewEntries();
    // These snapshots let Returned undo exactly this deal.
    taker->LastBefore = taker->Last;
    taker->PageBefore = taker->Page;
    taker->PendingBefore = taker->Pending;
    taker->PulledBefore = taker->Pulled;
    taker->ComingReplayed = false;
    taker->ComingPartner = -1;
    taker->Peeked.clear();
    // A seat in the history shows its next page (the one a step asked for,
    // else the next newer one) before it is dealt new cards again.
    for (int page = taker->Pending >= 0 ? taker->Pending : taker->Page - 1; page >= 0; --page) {
        if (const std::optional<qsizetype> card = HistoryCard(page, *taker)) {
            taker->Page = page;
            taker->Pending = -1;
            taker->Coming = *card;
            taker->ComingReplayed = true;
            return card;
        }
    }
    // Leaving the history, the seat is back on new cards.
    taker->Page = -1;
    taker->Pending = -1;
    // Shuffled, the count is the round's cards; in order, it is the list without its hidden
    // entries.
    const qsizetype dealable = shuffled_ ? static_cast<qsizetype>(cards_.size()) : known_ - hiddenInList_;
    if (dealable <= 0)
        return std::nullopt;
    // In order, the card DealInOrder picks is moved past any cards this seat pulled forward as
    // partners.
    const qsizetype card = shuffled_ ? DealShuffled(*taker) : PassPulled(*taker, DealInOrder(*taker));
    taker->Last = card;
    taker->Coming = card;
    return card;
}

// Undoes a deal that was not shown. A new card (and its partner) returns to the round when
// shuffled, still dealable and not already there; a replayed card never left the history, so
// nothing returns. Every snapshot Deal took is then restored.
void TPictureDeck::Returned(int seat)
{
    TSeat* taker = Find(seat);
    if (taker == nullptr || taker->Coming < 0)
        return;
    if (!taker->ComingReplayed && shuffled_ && Dealable(taker->Coming)
        && std::find(undealt_.begin(), undealt_.end(), taker->Coming) == undealt_.end())
        undealt_.push_back(taker->Coming);
    if (taker->ComingPartner >= 0 && !taker->ComingReplayed) {
        if (shuffled_ && Dealable(taker->ComingPartner)
            && std::find(undealt_.begin(), undealt_.end(), taker->ComingPartner) == undealt_.end())
            undealt_.push_back(taker->ComingPartner);
    }
    taker->Pulled = taker->PulledBefore;
    taker->ComingPartner = -1;
    taker->Peeked.clear();
    taker->Last = taker->LastBefore;
    taker->Page = taker->PageBefore;
    taker->Pending = taker->PendingBefore;
    taker->Coming = -1;
    taker->ComingReplayed = false;
}

// shown false marks the card as failed, unless it was a replay.
void TPictureDeck::Turned(int seat, bool shown)
{
    TSeat* taker = Find(seat);
    if (taker == nullptr || taker->Coming < 0)
        return;
    taker->Peeked.clear();
    if (shown) {
        taker->OnScreen = taker->Coming;
        taker->OnScreenPartner = taker->ComingPartner;
        // Only new cards enter the history. Recording or clearing the partner lets a later replay
        // show the same pair.
        if (!taker->ComingReplayed) {
            Remember(taker->Coming);
            if (taker->ComingPartner >= 0)
                partners_.insert(taker->Coming, taker->ComingPartner);
            else
                partners_.remove(taker->Coming);
        }
        // Any picture that shows clears all failure marks, so files that failed get another
        // chance.
        if (failedCount_ > 0) {
            std::fill(failed_.begin(), failed_.end(), false);
            failedCount_ = 0;
        }
    } else if (!taker->ComingReplayed) {
        Failed(taker->Coming);
    }
    taker->Coming = -1;
    taker->ComingPartner = -1;
    taker->ComingReplayed = false;
}

// Candidates for the coming card's partner, at most count. A replayed card offers only the partner
// recorded when it was first shown, if that entry is still known and dealable.
std::vector<qsizetype> TPictureDeck::Peek(int seat, int count)
{
    TSeat* taker = Find(seat);
    std::vector<qsizetype> cards;
    if (taker == nullptr || taker->Coming < 0 || count <= 0)
        return cards;
    taker->Peeked.clear();
    TakeInNewEntries();
    if (taker->ComingReplayed) {
        const auto partner = partners_.constFind(taker->Coming);
        if (partner != partners_.constEnd() && *partner < known_ && Dealable(*partner))
            cards.push_back(*partner);
    } else if (shuffled_) {
        // Drawn as the next deals would draw them, then put back: the round
        // keeps them until one is pulled forward.
        const auto free = [&](qsizetype card) {
            // Cards taken earlier in this same peek are excluded, so no card is offered twice.
            return FreeFor(card, *taker) && std::find(cards.begin(), cards.end(), card) == cards.end();
        };
        while (static_cast<int>(cards.size()) < count) {
            const std::optional<qsizetype> card = DrawUndealt(free);
            if (!card)
                break;
            cards.push_back(*card);
        }
        // Put back at the end of undealt_; since draws take random slots, the round's order does
        // not matter.
        undealt_.insert(undealt_.end(), cards.begin(), cards.end());
    } else {
        // The entries after the seat's card, once round the list at most,
        // passing over those it pulled forward before.
        for (qsizetype step = 1; step < known_ && static_cast<int>(cards.size()) < count; ++step) {
            // Example: known_ 5, coming card 3, count 2: steps 1 to 4 give 4, 0, 1, 2, so the
            // result is 4 and 0 if both are dealable and not pulled.
            const qsizetype card = (taker->Coming + step) % known_;
            if (Dealable(card) && std::find(taker->Pulled.begin(), taker->Pulled.end(), card) == taker->Pulled.end())
                cards.push_back(card);
        }
    }
    taker->Peeked = cards;
    return cards;
}

// Accepts only a card the last Peek offered; each call clears the peeked list, so a second pull
// without a new Peek fails.
bool TPictureDeck::PullForward(int seat, qsizetype card)
{
    TSeat* taker = Find(seat);
    if (taker == nullptr || taker->Coming < 0
        || std::find(taker->Peeked.begin(), taker->Peeked.end(), card) == taker->Peeked.end())
        return false;
    taker->Peeked.clear();
    taker->ComingPartner = card;
    // A replay's partner comes from the history, so the deck itself does not change.
    if (taker->ComingReplayed)
        return true;
    // Shuffled, the card leaves the round. In order it is kept in Pulled so that PassPulled later
    // skips it.
    if (shuffled_)
        std::erase(undealt_, card);
    else
        taker->Pulled.push_back(card);
    return true;
}

// Turns the card the seat would be dealt into the first one it has not already shown as a partner.
qsizetype TPictureDeck::PassPulled(TSeat& seat, qsizetype card)
{
    // A seat that follows the lead moves by as many cards as the lead dealt
    // since: cards it pulled forward that it jumps over now are passed over
    // already, and must not be passed over again when it comes round to them
    // next. (Dealt more often than the lead, it may go one card back; that
    // passes nothing.)
    if (seat.Last >= 0 && known_ > 0) {
        // Example: known_ 10, Last 2, card 6: moved is 4, so pulled cards at 3, 4 and 5 (ahead 1
        // to 3) are dropped. With card 1, moved is 9, one step back, and nothing is dropped.
        const qsizetype moved = (card - seat.Last + known_) % known_;
        if (moved != known_ - 1) {
            std::erase_if(seat.Pulled, [&](qsizetype pulled) {
                const qsizetype ahead = (pulled - seat.Last + known_) % known_;
                return ahead > 0 && ahead < moved;
            });
        }
    }
    // Each time the card itself was pulled earlier, it is skipped and the next dealable card is
    // tried, which may have been pulled as well.
    for (auto pulled = std::find(seat.Pulled.begin(), seat.Pulled.end(), card); pulled != seat.Pulled.end();
         pulled = std::find(seat.Pulled.begin(), seat.Pulled.end(), card)) {
        seat.Pulled.erase(pulled);
        card = NextDealable(card + 1);
    }
    return card;
}

// The history keeps kHistoryKept cards at most. When the oldest goes, anchor_ moves down with it,
// so page positions still point at the same cards.
void TPictureDeck::Remember(qsizetype card)
{
    history_.push_back(card);
    if (static_cast<qsizetype>(history_.size()) > kHistoryKept) {
        history_.pop_front();
        anchor_ = std::max<qsizetype>(anchor_ - 1, 0);
    }
}

// -1 means every seat is on new cards, pending steps included.
int TPictureDeck::DeepestPage() const
{
    int deepest = -1;
    for (const TSeat& seat : seats_)
        deepest = std::max({deepest, seat.Page, seat.Pending});
    return deepest;
}

// Page p ends just before history index anchor_ - p*pageSize_. Example: anchor_ 12 and pageSize_ 3
// give pages 0 to 3 (ends 12, 9, 6, 3); page 4 would end at 0 and does not exist.
bool TPictureDeck::PageExists(int page) const
{
    return anchor_ - static_cast<qsizetype>(page) * pageSize_ > 0;
}

// Each seat reads one entry of the page's slice, chosen by its rank. Seats beyond the page size
// share the last entry. A hidden card gives nullopt, and Deal then tries a newer page.
std::optional<qsizetype> TPictureDeck::HistoryCard(int page, const TSeat& seat) const
{
    if (!PageExists(page))
        return std::nullopt;
    // end is limited to the history's size, because Hide may have shortened it. Example: anchor_
    // 12, pageSize_ 3, page 1: end 9, start 6; rank 0 reads index 6, rank 2 reads index 8.
    const qsizetype end = std::min<qsizetype>(anchor_ - static_cast<qsizetype>(page) * pageSize_,
                                              static_cast<qsizetype>(history_.size()));
    const qsizetype start = std::max<qsizetype>(end - pageSize_, 0);
    const auto rank = std::min<qsizetype>(&seat - seats_.data(), pageSize_ - 1);
    const qsizetype index = std::min(start + rank, end - 1);
    if (index < 0)
        return std::nullopt;
    const qsizetype card = history_[static_cast<std::size_t>(index)];
    return Dealable(card) ? std::optional<qsizetype>(card) : std::nullopt;
}

// The first step back from new cards fixes the paging: anchor_ at the end of the history and one
// card per seat, so page 0 is the cards the table shows now.
bool TPictureDeck::StepBack()
{
    int target = DeepestPage() + 1;
    if (target == 0) {
        // From the new cards: page 0 is what the table shows now.
        anchor_ = static_cast<qsizetype>(history_.size());
        pageSize_ = std::max<qsizetype>(static_cast<qsizetype>(seats_.size()), 1);
        target = 1;
    }
    if (!PageExists(target))
        return false;
    // Every seat gets the same target, so the monitors move through the history together.
    for (TSeat& seat : seats_)
        seat.Pending = target;
    return true;
}

// Returns false when no seat is in the history. At the newest page, Pending and Page both become
// -1, so the next Deal goes back to new cards. The result tells whether a history page is still
// ahead.
bool TPictureDeck::StepForward()
{
    const int deepest = DeepestPage();
    if (deepest < 0)
        return false;
    for (TSeat& seat : seats_) {
        seat.Pending = deepest - 1;
        if (seat.Pending < 0)
            seat.Page = -1;
    }
    return deepest - 1 >= 0;
}

// Hiding works by path, so every entry listing a hidden path becomes undealable.
bool TPictureDeck::Dealable(qsizetype position) const
{
    return hidden_.isEmpty() || !hidden_.contains(source_.At(position));
}

void TPictureDeck::HideAll(const QStringList& hidden)
{
    for (const QString& path : hidden)
        Hide(path);
}

// Hiding a path twice, or an empty path, does nothing. The path leaves the round, the peeks and
// the history, and loses its failure marks, so failedCount_ counts only cards that can still be
// dealt.
void TPictureDeck::Hide(const QString& path)
{
    if (path.isEmpty() || hidden_.contains(path))
        return;
    hidden_.insert(path);
    const auto isPath = [&](qsizetype card) { return card < known_ && source_.At(card) == path; };
    if (shuffled_) {
        cards_.erase(std::remove_if(cards_.begin(), cards_.end(), isPath), cards_.end());
        undealt_.erase(std::remove_if(undealt_.begin(), undealt_.end(), isPath), undealt_.end());
    }
    for (qsizetype i = 0; i < known_; ++i) {
        if (!isPath(i))
            continue;
        if (!shuffled_)
            ++hiddenInList_;
        if (failed_[static_cast<std::size_t>(i)]) {
            failed_[static_cast<std::size_t>(i)] = false;
            --failedCount_;
        }
    }
    for (TSeat& seat : seats_)
        std::erase_if(seat.Peeked, isPath);
    // Walks the history from its end so the erase does not shift entries still to be checked.
    // anchor_ moves down only for entries before it.
    for (qsizetype i = static_cast<qsizetype>(history_.size()) - 1; i >= 0; --i) {
        if (!isPath(history_[static_cast<std::size_t>(i)]))
            continue;
        history_.erase(history_.begin() + i);
        if (i < anchor_)
            --anchor_;
    }
}

// The source only grows: a count at or below known_ changes nothing.
void TPictureDeck::TakeInNewEntries()
{
    const qsizetype count = source_.Count();
    if (count <= known_)
        return;
    failed_.resize(static_cast<std::size_t>(count), false);
    // In order, new entries stay in the list, so hidden ones are counted to keep RoundLength
    // right.
    if (!shuffled_ && !hidden_.isEmpty()) {
        for (qsizetype i = known_; i < count; ++i)
            hiddenInList_ += hidden_.contains(source_.At(i)) ? 1 : 0;
    }
    if (shuffled_) {
        for (qsizetype i = known_; i < count; ++i) {
            const QString path = source_.At(i);
            if (hidden_.contains(path))
                continue;
            const size_t hash = qHash(path);
            const auto seen = pathHashes_.constFind(hash);
            // A path listed again under a later index is not made a second card, so the shuffle
            // never deals it twice per round.
            if (seen != pathHashes_.constEnd() && source_.At(*seen) == path)
                continue;  // a path listed again
            // Two paths of one hash (all but impossible) both stay cards;
            // only the first is found again by its hash.
            if (seen == pathHashes_.constEnd())
                pathHashes_.insert(hash, i);
            cards_.push_back(i);
            undealt_.push_back(i);
        }
    }
    known_ = count;
}

// A card counts as held if any other seat has it on screen, coming, as a partner, or in its
// current peek.
bool TPictureDeck::HeldElsewhere(qsizetype card, const TSeat& seat) const
{
    return std::any_of(seats_.begin(), seats_.end(), [&](const TSeat& other) {
        return other.Id != seat.Id
               && (other.OnScreen == card || other.Coming == card || other.OnScreenPartner == card
                   || other.ComingPartner == card
                   || std::find(other.Peeked.begin(), other.Peeked.end(), card) != other.Peeked.end());
    });
}

// Returns nullopt when nothing is left or nothing is allowed. The chosen slot is filled with the
// last card, which removes it in constant time; the round's order does not matter.
std::optional<qsizetype> TPictureDeck::DrawUndealt(const std::function<bool(qsizetype)>& allowed)
{
    if (undealt_.empty())
        return std::nullopt;
    // With a preference set, every draw is weighted through DrawPreferred instead of uniform.
    if (preferenceOfDraw_) {
        const std::optional<std::size_t> slot = DrawPreferred(allowed);
        if (!slot)
            return std::nullopt;
        const qsizetype card = undealt_[*slot];
        undealt_[*slot] = undealt_.back();
        undealt_.pop_back();
        return card;
    }
    // One draw mostly finds an allowed card: only a few cards are held. When
    // it does not, draw again among the allowed ones alone, which keeps the
    // choice uniform over them.
    std::size_t slot = static_cast<std::size_t>(platform::Random(static_cast<int>(undealt_.size())));
    if (!allowed(undealt_[slot])) {
        std::vector<std::size_t> candidates;
        for (std::size_t i = 0; i < undealt_.size(); ++i) {
            if (allowed(undealt_[i]))
                candidates.push_back(i);
        }
        if (candidates.empty())
            return std::nullopt;
        slot = candidates[static_cast<std::size_t>(platform::Random(static_cast<int>(candidates.size())))];
    }
    const qsizetype card = undealt_[slot];
    undealt_[slot] = undealt_.back();
    undealt_.pop_back();
    return card;
}

// Only the allowed cards of the lowest tier compete, each with its weight. Cards with zero or
// negative weight get a tiny one, so they are chosen only when little else is left.
std::optional<std::size_t> TPictureDeck::DrawPreferred(const std::function<bool(qsizetype)>& allowed)
{
    const TPreference preference = preferenceOfDraw_();
    int tier = std::numeric_limits<int>::max();
    double total = 0;
    std::vector<std::pair<std::size_t, double>> candidates;  // of the lowest tier seen so far
    for (std::size_t i = 0; i < undealt_.size(); ++i) {
        if (!allowed(undealt_[i]))
            continue;
        const TCardPreference card = preference(undealt_[i]);
        if (card.Tier > tier)
            continue;
        if (card.Tier < tier) {
            tier = card.Tier;
            candidates.clear();
            total = 0;
        }
        const double weight = card.Weight > 0 ? card.Weight : 1e-9;
        candidates.emplace_back(i, weight);
        total += weight;
    }
    if (candidates.empty())
        return std::nullopt;
    constexpr int kSteps = 1 << 30;
    // Example: weights 1 and 3 give total 4; a pick of 2.5 passes the first card (2.5 - 1 = 1.5)
    // and lands on the second (1.5 - 3 < 0).
    double pick = total * platform::Random(kSteps) / kSteps;
    for (const auto& [slot, weight] : candidates) {
        pick -= weight;
        if (pick < 0)
            return slot;
    }
    // Reached only when rounding leaves pick at or above zero after the last card.
    return candidates.back().first;
}

qsizetype TPictureDeck::DealShuffled(const TSeat& seat)
{
    // A single card is always dealt, even when it is on screen or failed.
    if (cards_.size() == 1)
        return cards_.front();
    // A card that failed since a picture was last shown is dealt again only
    // when every card failed: the show tries the others first.
    const auto untried = [&](qsizetype card) { return !failed_[static_cast<std::size_t>(card)]; };
    // First try: a free card from the current round.
    const auto dealable = [&](qsizetype card) { return FreeFor(card, seat); };
    if (std::optional<qsizetype> card = DrawUndealt(dealable))
        return *card;
    // The round is over, or what is left of it is on screen: the next round
    // begins (cards left over stay in it, dealt as soon as they are free).
    std::vector<bool> inUndealt(static_cast<std::size_t>(known_), false);
    for (qsizetype card : undealt_)
        inUndealt[static_cast<std::size_t>(card)] = true;
    for (qsizetype card : cards_) {
        if (!inUndealt[static_cast<std::size_t>(card)])
            undealt_.push_back(card);
    }
    if (std::optional<qsizetype> card = DrawUndealt(dealable))
        return *card;
    // Fewer cards than the table holds. A card on screen elsewhere is
    // likely gone from there by this card's turn, one on its way there is
    // not: that is ruled out the longest.
    const auto notComing = [&](qsizetype card) {
        return card != seat.OnScreen && untried(card)
               && std::none_of(seats_.begin(), seats_.end(), [&](const TSeat& other) {
                      return other.Id != seat.Id && other.Coming == card;
                  });
    };
    if (std::optional<qsizetype> card = DrawUndealt(notComing))
        return *card;
    // Every other card failed: the one on screen comes again.
    if (std::optional<qsizetype> card = DrawUndealt(untried))
        return *card;
    // Allows failed cards too, all except this seat's own picture.
    if (std::optional<qsizetype> card = DrawUndealt([&](qsizetype c) { return c != seat.OnScreen; }))
        return *card;
    // Reached when the round is empty or holds only this seat's picture.
    return cards_.front();
}

// The shuffled test for a normal deal: not on this seat's screen, not failed, and not held by
// another seat.
bool TPictureDeck::FreeFor(qsizetype card, const TSeat& seat) const
{
    return card != seat.OnScreen && card != seat.OnScreenPartner && !failed_[static_cast<std::size_t>(card)] && !HeldElsewhere(card, seat);
}

// from may lie past the list (card + 1); it wraps round. When no entry is dealable it returns from
// modulo known_. Deal only gets here with known_ above zero, since it returns first when nothing
// is dealable.
qsizetype TPictureDeck::NextDealable(qsizetype from) const
{
    for (qsizetype step = 0; step < known_; ++step) {
        const qsizetype card = (from + step) % known_;
        if (Dealable(card))
            return card;
    }
    return from % known_;
}

// The lead steps one entry on from its last card. Each other seat sits rank*known_/seated entries
// past the lead. Example: 12 entries, 3 seats, lead at 4: rank 1 takes 8 and rank 2 takes 0 (16
// mod 12), each moved on to the next dealable entry.
qsizetype TPictureDeck::DealInOrder(const TSeat& seat)
{
    const TSeat& lead = seats_.front();
    if (lead.Id == seat.Id)
        return NextDealable(seat.Last + 1);
    const auto rank = static_cast<qsizetype>(&seat - seats_.data());
    const auto seated = static_cast<qsizetype>(seats_.size());
    const qsizetype from = std::max<qsizetype>(lead.Last, 0);
    const qsizetype target = NextDealable((from + rank * known_ / seated) % known_);
    // Ahead of the lead already (it has not dealt since): one on, unless
    // that is the lead's own picture (a list of two).
    if (target != seat.Last)
        return target;
    // Example, a list of two with the lead on 0 and this seat on 1: the next entry would be 0, the
    // lead's own picture, so the seat keeps 1.
    const qsizetype next = NextDealable(target + 1);
    return next == lead.Last ? target : next;
}

// The number of cards one round can deal.
qsizetype TPictureDeck::RoundLength() const
{
    return shuffled_ ? static_cast<qsizetype>(cards_.size()) : known_ - hiddenInList_;
}

// Out-of-range positions and cards already marked are ignored, so each card is counted once.
void TPictureDeck::Failed(qsizetype position)
{
    if (position < 0 || position >= known_ || failed_[static_cast<std::size_t>(position)])
        return;
    failed_[static_cast<std::size_t>(position)] = true;
    ++failedCount_;
}

// False for an empty deck. Otherwise true once every dealable card failed since a picture was last
// shown.
bool TPictureDeck::AllFailed() const
{
    return RoundLength() > 0 && failedCount_ >= RoundLength();
}

}  // namespace imagesaver::show
