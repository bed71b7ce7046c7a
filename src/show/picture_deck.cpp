#include "show/picture_deck.h"

#include "platform/random.h"

#include <algorithm>

namespace imagesaver::show {

TPictureDeck::TSource TPictureDeck::SourceOfList(const QStringList& list)
{
    return TSource{[list] { return list.size(); }, [list](qsizetype i) { return list.at(i); }, [] { return true; }};
}

TPictureDeck::TPictureDeck(TSource source, bool shuffled) : source_(std::move(source)), shuffled_(shuffled) {}

int TPictureDeck::Join()
{
    seats_.push_back(TSeat{nextSeat_});
    return nextSeat_++;
}

void TPictureDeck::Leave(int seat)
{
    seats_.erase(std::remove_if(seats_.begin(), seats_.end(), [seat](const TSeat& s) { return s.Id == seat; }),
                 seats_.end());
}

TPictureDeck::TSeat* TPictureDeck::Find(int seat)
{
    const auto it = std::find_if(seats_.begin(), seats_.end(), [seat](const TSeat& s) { return s.Id == seat; });
    return it == seats_.end() ? nullptr : &*it;
}

std::optional<qsizetype> TPictureDeck::Deal(int seat)
{
    TSeat* taker = Find(seat);
    if (taker == nullptr)
        return std::nullopt;
    TakeInNewEntries();
    if (known_ == 0)
        return std::nullopt;
    const qsizetype card = shuffled_ ? DealShuffled(*taker) : DealInOrder(*taker);
    taker->Last = card;
    taker->Coming = card;
    return card;
}

void TPictureDeck::Turned(int seat, bool shown)
{
    TSeat* taker = Find(seat);
    if (taker == nullptr || taker->Coming < 0)
        return;
    if (shown) {
        taker->OnScreen = taker->Coming;
        if (failedCount_ > 0) {
            std::fill(failed_.begin(), failed_.end(), false);
            failedCount_ = 0;
        }
    } else {
        Failed(taker->Coming);
    }
    taker->Coming = -1;
}

void TPictureDeck::TakeInNewEntries()
{
    const qsizetype count = source_.Count();
    if (count <= known_)
        return;
    failed_.resize(static_cast<std::size_t>(count), false);
    if (shuffled_) {
        for (qsizetype i = known_; i < count; ++i) {
            const QString path = source_.At(i);
            const size_t hash = qHash(path);
            const auto seen = pathHashes_.constFind(hash);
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

bool TPictureDeck::HeldElsewhere(qsizetype card, const TSeat& seat) const
{
    return std::any_of(seats_.begin(), seats_.end(), [&](const TSeat& other) {
        return other.Id != seat.Id && (other.OnScreen == card || other.Coming == card);
    });
}

std::optional<qsizetype> TPictureDeck::DrawUndealt(const std::function<bool(qsizetype)>& allowed)
{
    if (undealt_.empty())
        return std::nullopt;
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

qsizetype TPictureDeck::DealShuffled(const TSeat& seat)
{
    if (cards_.size() == 1)
        return cards_.front();
    // A card that failed since a picture was last shown is dealt again only
    // when every card failed: the show tries the others first.
    const auto untried = [&](qsizetype card) { return !failed_[static_cast<std::size_t>(card)]; };
    const auto dealable = [&](qsizetype card) {
        return card != seat.OnScreen && untried(card) && !HeldElsewhere(card, seat);
    };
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
    if (std::optional<qsizetype> card = DrawUndealt([&](qsizetype c) { return c != seat.OnScreen; }))
        return *card;
    return cards_.front();
}

qsizetype TPictureDeck::DealInOrder(const TSeat& seat)
{
    const TSeat& lead = seats_.front();
    if (lead.Id == seat.Id)
        return (seat.Last + 1) % known_;
    const auto rank = static_cast<qsizetype>(&seat - seats_.data());
    const auto seated = static_cast<qsizetype>(seats_.size());
    const qsizetype from = std::max<qsizetype>(lead.Last, 0);
    const qsizetype target = (from + rank * known_ / seated) % known_;
    // Ahead of the lead already (it has not dealt since): one on, unless
    // that is the lead's own picture (a list of two).
    if (target != seat.Last)
        return target;
    const qsizetype next = (target + 1) % known_;
    return next == lead.Last ? target : next;
}

qsizetype TPictureDeck::RoundLength() const
{
    return shuffled_ ? static_cast<qsizetype>(cards_.size()) : known_;
}

void TPictureDeck::Failed(qsizetype position)
{
    if (position < 0 || position >= known_ || failed_[static_cast<std::size_t>(position)])
        return;
    failed_[static_cast<std::size_t>(position)] = true;
    ++failedCount_;
}

bool TPictureDeck::AllFailed() const
{
    return RoundLength() > 0 && failedCount_ >= RoundLength();
}

}  // namespace imagesaver::show
