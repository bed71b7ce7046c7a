#include "show/picture_deck.h"

#include "platform/random.h"

#include <gtest/gtest.h>

#include <QSet>
#include <string>

namespace imagesaver::show {

namespace {

// Deals `count` pictures to one seat, each shown at its turn.
QStringList Draw(TPictureDeck& deck, int seat, int count)
{
    QStringList chosen;
    for (int i = 0; i < count; ++i) {
        const std::optional<qsizetype> card = deck.Deal(seat);
        EXPECT_TRUE(card);
        if (!card)
            break;
        chosen << deck.At(*card);
        deck.Turned(seat, true);
    }
    return chosen;
}

QStringList Draw(const QStringList& list, bool shuffled, int count)
{
    TPictureDeck deck(TPictureDeck::SourceOfList(list), shuffled);
    return Draw(deck, deck.Join(), count);
}

QStringList Photos(int count)
{
    QStringList photos;
    for (int i = 0; i < count; ++i)
        photos << QStringLiteral("/photos/%1.jpg").arg(i);
    return photos;
}

// A list that the test lets grow, as a folder walk does.
struct GrowingList {
    QStringList entries;
    bool complete = false;
    TPictureDeck::TSource Source()
    {
        return {[this] { return entries.size(); }, [this](qsizetype i) { return entries.at(i); },
                [this] { return complete; }};
    }
};

TEST(PictureDeck, ListOrderWrapsAndRepeatedEntriesKeepTheirTurns)
{
    EXPECT_EQ(Draw({"a", "b", "c"}, false, 7), QStringList({"a", "b", "c", "a", "b", "c", "a"}));
    EXPECT_EQ(Draw({"A", "A", "B"}, false, 4), QStringList({"A", "A", "B", "A"}));
    for (bool shuffled : {true, false}) {
        EXPECT_EQ(Draw({"A", "A"}, shuffled, 5), QStringList(5, "A"));
        EXPECT_EQ(Draw({"A"}, shuffled, 3), QStringList(3, "A"));
        TPictureDeck empty(TPictureDeck::SourceOfList({}), shuffled);
        EXPECT_FALSE(empty.Deal(empty.Join()));
    }
}

TEST(PictureDeck, ShuffleDealsEveryPathOncePerRoundNeverTwiceInARow)
{
    const QStringList lists[] = {{"A", "B"}, {"A", "A", "B"}, {"A", "B", "C"}, {"C", "A", "B", "A"}, Photos(24)};
    for (const QStringList& list : lists) {
        const QStringList paths(QSet<QString>(list.begin(), list.end()).values());
        const auto round = static_cast<int>(paths.size());
        for (std::uint32_t seed : {1u, 2u, 77u}) {
            imagesaver::platform::SeedRandom(seed);
            const QStringList chosen = Draw(list, true, 6 * round);
            const std::string name = list.join(',').left(40).toStdString() + " seed " + std::to_string(seed);
            QStringList previousRound;
            bool roundsDiffer = false;
            for (int start = 0; start < chosen.size(); start += round) {
                const QStringList dealt = chosen.mid(start, round);
                QStringList sorted = dealt;
                QStringList expected = paths;
                sorted.sort();
                expected.sort();
                ASSERT_EQ(sorted, expected) << name << ", round from " << start;
                roundsDiffer = roundsDiffer || (!previousRound.isEmpty() && dealt != previousRound);
                previousRound = dealt;
            }
            for (int i = 1; i < chosen.size(); ++i)
                ASSERT_NE(chosen[i], chosen[i - 1]) << name << " at " << i;
            if (round > 2) {
                EXPECT_TRUE(roundsDiffer) << name << ": every round dealt in the same order";
            }
        }
    }
}

// The walk goes on while the show runs: what it finds during a round is
// dealt in that round, before any picture comes again, and in list order
// the show goes on to the new entries.
TEST(PictureDeck, PicturesFoundLaterJoinTheUndealtPartOfTheRound)
{
    imagesaver::platform::SeedRandom(5);
    GrowingList list;
    TPictureDeck deck(list.Source(), true);
    const int seat = deck.Join();
    EXPECT_FALSE(deck.Deal(seat));  // nothing found yet
    QStringList dealt;
    const QStringList photos = Photos(300);
    for (int found = 0; found < 300; found += 30) {
        list.entries += photos.mid(found, 30);
        dealt += Draw(deck, seat, 10);
    }
    list.complete = true;
    dealt += Draw(deck, seat, 200);
    ASSERT_EQ(dealt.size(), 300);
    QStringList sorted = dealt;
    sorted.sort();
    QStringList expected = photos;
    expected.sort();
    EXPECT_EQ(sorted, expected);
    // The found part of a list is dealt as soon as the first entry is known.
    EXPECT_EQ(QSet<QString>(dealt.begin(), dealt.begin() + 10).size(), 10);

    GrowingList ordered;
    TPictureDeck inOrder(ordered.Source(), false);
    const int reader = inOrder.Join();
    ordered.entries = {"a", "b"};
    EXPECT_EQ(Draw(inOrder, reader, 3), QStringList({"a", "b", "a"}));
    ordered.entries += QStringList{"c", "d"};
    EXPECT_EQ(Draw(inOrder, reader, 4), QStringList({"b", "c", "d", "a"}));
}

// Two monitors of one show: shuffled, neither is dealt a picture the other
// shows or has on its way, however their steps interleave (with three
// pictures that cannot always be: then never the one on its way there); in
// list order they stay half the list apart, whichever steps faster.
TEST(PictureDeck, MonitorsShareOneDeck)
{
    for (const QStringList& list : {Photos(3), Photos(4), Photos(40)}) {
        imagesaver::platform::SeedRandom(11);
        TPictureDeck deck(TPictureDeck::SourceOfList(list), true);
        const int seats[] = {deck.Join(), deck.Join()};
        qsizetype held[2][2] = {{-1, -1}, {-1, -1}};  // on screen, coming
        for (int step = 0; step < 400; ++step) {
            const int who = imagesaver::platform::Random(3) == 0 ? 1 : step % 2;  // the second monitor often steps twice
            const int seat = seats[who];
            if (held[who][1] >= 0) {
                deck.Turned(seat, true);
                held[who][0] = held[who][1];
            }
            const std::optional<qsizetype> card = deck.Deal(seat);
            ASSERT_TRUE(card);
            const qsizetype* other = held[1 - who];
            ASSERT_NE(*card, other[1]) << list.size() << " pictures, step " << step;
            if (list.size() > 3) {
                ASSERT_NE(*card, other[0]) << list.size() << " pictures, step " << step;
            }
            ASSERT_NE(*card, held[who][0]);
            held[who][1] = *card;
        }
    }

    for (int count : {2, 3, 10, 101}) {
        TPictureDeck deck(TPictureDeck::SourceOfList(Photos(count)), false);
        const int lead = deck.Join();
        const int second = deck.Join();
        qsizetype leadCard = *deck.Deal(lead);
        imagesaver::platform::SeedRandom(3);
        for (int step = 0; step < 300; ++step) {
            if (imagesaver::platform::Random(2) == 0) {
                leadCard = *deck.Deal(lead);
                continue;
            }
            const qsizetype secondCard = *deck.Deal(second);
            const qsizetype apart = (secondCard - leadCard + count) % count;
            ASSERT_TRUE(apart == count / 2 || (apart == count / 2 + 1 && count > 2))
                << count << " pictures, step " << step << ": " << apart << " apart";
        }
    }
}

// "None can be shown" means every picture failed since the last one shown:
// two bad pictures of three never add up to it across the rounds of a
// shuffle, all of them failing does, and only once the list is complete.
TEST(PictureDeck, FailuresCountEveryPictureOnceSinceTheLastShown)
{
    imagesaver::platform::SeedRandom(8);
    TPictureDeck deck(TPictureDeck::SourceOfList({"bad1", "good", "bad2"}), true);
    const int seat = deck.Join();
    for (int step = 0; step < 300; ++step) {
        const qsizetype card = *deck.Deal(seat);
        deck.Turned(seat, deck.At(card) == "good");
        ASSERT_FALSE(deck.AllFailed()) << "step " << step;
    }

    // A failed picture is not dealt again before the others were tried,
    // though that means the one on screen comes again.
    TPictureDeck pair(TPictureDeck::SourceOfList({"good", "gone"}), true);
    const int viewer = pair.Join();
    for (int step = 0; step < 20; ++step) {
        const qsizetype card = *pair.Deal(viewer);
        pair.Turned(viewer, pair.At(card) == "good");
        if (pair.At(card) == "gone") {
            ASSERT_EQ(pair.At(*pair.Deal(viewer)), "good") << "step " << step;
        }
        pair.Turned(viewer, true);
    }

    GrowingList list;
    list.entries = {"x", "y", "x"};
    for (bool shuffled : {true, false}) {
        list.complete = false;
        TPictureDeck failing(list.Source(), shuffled);
        const int reader = failing.Join();
        int turns = 0;
        while (!failing.AllFailed() && turns < 10) {
            failing.Deal(reader);
            failing.Turned(reader, false);
            ++turns;
        }
        EXPECT_EQ(turns, shuffled ? 2 : 3) << shuffled;
        EXPECT_FALSE(failing.NoneCanBeShown());
        list.complete = true;
        EXPECT_TRUE(failing.NoneCanBeShown());
        failing.Deal(reader);
        failing.Turned(reader, true);  // a missing file came back
        EXPECT_FALSE(failing.AllFailed());
    }
}

// The card `seat` is dealt next, shown at its turn.
QString Next(TPictureDeck& deck, int seat)
{
    const std::optional<qsizetype> card = deck.Deal(seat);
    if (!card)
        return QString();
    deck.Turned(seat, true);
    return deck.At(*card);
}

// Stepping back walks the pictures shown, newest first, as far back as the
// history reaches (well past 100); stepping forward and the show's own
// steps walk back up through them, and only then are new cards dealt.
// Pictures shown again from the history do not lengthen it.
TEST(PictureDeck, HistoryStepsBackThroughWhatWasShownAndForwardAgain)
{
    for (bool shuffled : {false, true}) {
        imagesaver::platform::SeedRandom(3);
        TPictureDeck deck(TPictureDeck::SourceOfList(Photos(300)), shuffled);
        const int seat = deck.Join();
        const QStringList shown = Draw(deck, seat, 150);
        for (int back = 1; back <= 149; ++back) {
            ASSERT_TRUE(deck.StepBack()) << shuffled << " step " << back;
            ASSERT_EQ(Next(deck, seat), shown[149 - back]) << shuffled << " step " << back;
        }
        EXPECT_FALSE(deck.StepBack()) << "the oldest picture shown is the end";
        EXPECT_EQ(deck.HistorySize(), 150);

        ASSERT_TRUE(deck.StepForward());
        EXPECT_EQ(Next(deck, seat), shown[1]);
        EXPECT_EQ(Next(deck, seat), shown[2]) << "the show's own step goes forward too";
        for (int i = 3; i < 150; ++i)
            ASSERT_EQ(Next(deck, seat), shown[i]) << shuffled;
        EXPECT_FALSE(deck.StepForward()) << "back at the newest";
        const QString fresh = Next(deck, seat);
        EXPECT_FALSE(shown.contains(fresh)) << shuffled << " " << fresh.toStdString();
        if (!shuffled) {
            EXPECT_EQ(fresh, Photos(300)[150]);
        }
        EXPECT_EQ(deck.HistorySize(), 151);
    }

    TPictureDeck one(TPictureDeck::SourceOfList(Photos(3)), false);
    const int seat = one.Join();
    EXPECT_FALSE(one.StepBack()) << "nothing shown yet";
    Next(one, seat);
    EXPECT_FALSE(one.StepBack()) << "only the picture on screen";
}

// Two monitors step back together, each to the picture dealt to its place
// a page (one picture per monitor) before, across both as they were dealt.
TEST(PictureDeck, HistorySpansTheMonitorsAsDealt)
{
    TPictureDeck deck(TPictureDeck::SourceOfList(Photos(10)), false);
    const int left = deck.Join();
    const int right = deck.Join();
    QStringList shown;
    for (int i = 0; i < 3; ++i)
        shown << Next(deck, left) << Next(deck, right);
    ASSERT_TRUE(deck.StepBack());
    EXPECT_EQ(Next(deck, left), shown[2]);
    EXPECT_EQ(Next(deck, right), shown[3]);
    ASSERT_TRUE(deck.StepBack());
    EXPECT_EQ(Next(deck, left), shown[0]);
    EXPECT_EQ(Next(deck, right), shown[1]);
    EXPECT_FALSE(deck.StepBack());
    ASSERT_TRUE(deck.StepForward());
    EXPECT_EQ(Next(deck, left), shown[2]);
    EXPECT_EQ(Next(deck, right), shown[3]);
}

// A card dealt for a turn that a step back overtook goes back: the seat
// stands as before, and a shuffled round still deals every card once.
TEST(PictureDeck, ReturnedCardsAreDealtAgain)
{
    TPictureDeck inOrder(TPictureDeck::SourceOfList(Photos(5)), false);
    int seat = inOrder.Join();
    Draw(inOrder, seat, 2);
    inOrder.Deal(seat);
    inOrder.Returned(seat);
    ASSERT_TRUE(inOrder.StepBack());
    EXPECT_EQ(Next(inOrder, seat), Photos(5)[0]);
    EXPECT_EQ(Next(inOrder, seat), Photos(5)[1]);
    inOrder.Deal(seat);  // the history's newest again, overtaken by a step
    inOrder.Returned(seat);
    EXPECT_EQ(Next(inOrder, seat), Photos(5)[2]) << "the returned card is the next one still";

    imagesaver::platform::SeedRandom(5);
    TPictureDeck shuffled(TPictureDeck::SourceOfList(Photos(8)), true);
    seat = shuffled.Join();
    QStringList round;
    for (int i = 0; i < 8; ++i) {
        shuffled.Deal(seat);
        shuffled.Returned(seat);
        round << Next(shuffled, seat);
    }
    round.sort();
    EXPECT_EQ(round, QStringList(Photos(8)).mid(0)) << round.join(',').toStdString();
}

// Hidden pictures are dealt no more, in either order, nor shown again from
// the history; pictures hidden before they are found stay out too; a show
// whose every picture is hidden has nothing to deal.
TEST(PictureDeck, HiddenPicturesAreLeftOut)
{
    for (bool shuffled : {false, true}) {
        imagesaver::platform::SeedRandom(11);
        GrowingList list;
        list.entries = {"a", "b", "c", "b"};
        TPictureDeck deck(list.Source(), shuffled);
        deck.HideAll({"d"});
        const int seat = deck.Join();
        const QStringList first = Draw(deck, seat, 3);
        deck.Hide("b");
        list.entries << "d" << "e";
        const QStringList later = Draw(deck, seat, 12);
        EXPECT_FALSE(later.contains("b")) << shuffled << later.join(',').toStdString();
        EXPECT_FALSE(later.contains("d")) << shuffled << later.join(',').toStdString();
        EXPECT_TRUE(later.contains("e") && later.contains("a") && later.contains("c")) << shuffled;
        while (deck.StepBack()) {
            ASSERT_NE(Next(deck, seat), "b") << shuffled;
        }
        deck.HideAll({"a", "c", "e"});
        list.complete = true;
        deck.StepForward();
        for (int i = 0; i < 20 && deck.StepForward(); ++i)
            Next(deck, seat);
        EXPECT_FALSE(deck.Deal(seat)) << shuffled;
        EXPECT_FALSE(deck.AllFailed()) << shuffled;
    }
}

// Portrait pairs as the show deals them: each card dealt, and when it is a
// portrait the first portrait among the next `lookAhead` pulled forward.
// Each turn reads "a" or "a+b".
QStringList DealPairs(TPictureDeck& deck, int seat, int turns, const QSet<QString>& portraits, int lookAhead = 3)
{
    QStringList turnsShown;
    for (int i = 0; i < turns; ++i) {
        const std::optional<qsizetype> card = deck.Deal(seat);
        if (!card)
            break;
        QString shown = deck.At(*card);
        const std::vector<qsizetype> coming = deck.Peek(seat, lookAhead);
        if (portraits.contains(shown)) {
            for (qsizetype next : coming) {
                if (portraits.contains(deck.At(next))) {
                    EXPECT_TRUE(deck.PullForward(seat, next));
                    shown += "+" + deck.At(next);
                    break;
                }
            }
        }
        deck.Turned(seat, true);
        turnsShown << shown;
    }
    return turnsShown;
}

// In list order the partner is the next portrait within the look-ahead,
// across the list's end too; the order passes over it when it gets there.
TEST(PictureDeck, PairsPullTheNextPortraitForwardInListOrder)
{
    TPictureDeck deck(TPictureDeck::SourceOfList({"a", "b", "c", "d", "e", "f", "g", "h"}), false);
    const int seat = deck.Join();
    EXPECT_EQ(DealPairs(deck, seat, 10, {"a", "c", "g"}),
              QStringList({"a+c", "b", "d", "e", "f", "g+a", "h", "b", "c", "d"}));
    // Stepped back, a pair comes back as the same pair.
    ASSERT_TRUE(deck.StepBack());
    ASSERT_TRUE(deck.StepBack());
    EXPECT_EQ(deck.At(*deck.Deal(seat)), "b");
    deck.Turned(seat, true);
    ASSERT_TRUE(deck.StepBack());
    ASSERT_TRUE(deck.StepBack());
    EXPECT_EQ(deck.At(*deck.Deal(seat)), "g");
    const std::vector<qsizetype> partner = deck.Peek(seat, 3);
    ASSERT_EQ(partner.size(), 1u);
    EXPECT_EQ(deck.At(partner.front()), "a");
    EXPECT_TRUE(deck.PullForward(seat, partner.front()));
    EXPECT_FALSE(deck.PullForward(seat, 1)) << "only a card the seat was shown";
}

// Shuffled, a card pulled forward counts as dealt: every card still comes
// exactly once a round, pairs or not.
TEST(PictureDeck, PairsKeepEveryCardOnceARound)
{
    const QStringList photos = Photos(12);
    QSet<QString> portraits;
    for (int i = 0; i < photos.size(); i += 2)
        portraits << photos[i];
    for (std::uint32_t seed : {3u, 8u, 21u}) {
        imagesaver::platform::SeedRandom(seed);
        TPictureDeck deck(TPictureDeck::SourceOfList(photos), true);
        const QStringList turns = DealPairs(deck, deck.Join(), 40, portraits, 4);
        const QStringList cards = turns.join('+').split('+');
        EXPECT_LT(turns.size(), cards.size()) << "some pairs";
        for (int start = 0; start + 12 <= cards.size(); start += 12) {
            QStringList round = cards.mid(start, 12);
            round.sort();
            QStringList all = photos;
            all.sort();
            EXPECT_EQ(round, all) << "seed " << seed << ": " << turns.join(' ').toStdString();
        }
    }
}

// Cards looked at for a pair, and the partner taken, are kept from the other
// monitors; a turn returned gives its partner back.
TEST(PictureDeck, PairsHoldTheirCardsAndGiveThemBack)
{
    imagesaver::platform::SeedRandom(4);
    TPictureDeck deck(TPictureDeck::SourceOfList(Photos(6)), true);
    const int first = deck.Join(), second = deck.Join();
    const qsizetype card = *deck.Deal(first);
    const std::vector<qsizetype> peeked = deck.Peek(first, 2);
    ASSERT_EQ(peeked.size(), 2u);
    for (int i = 0; i < 20; ++i) {
        const qsizetype other = *deck.Deal(second);
        EXPECT_TRUE(other != card && other != peeked[0] && other != peeked[1]);
        deck.Returned(second);
    }
    ASSERT_TRUE(deck.PullForward(first, peeked[0]));
    deck.Turned(first, true);
    for (int i = 0; i < 20; ++i) {
        const qsizetype other = *deck.Deal(second);
        EXPECT_TRUE(other != card && other != peeked[0]) << "the pair on the first monitor";
        deck.Returned(second);
    }

    TPictureDeck inOrder(TPictureDeck::SourceOfList(Photos(5)), false);
    const int seat = inOrder.Join();
    inOrder.Deal(seat);
    ASSERT_TRUE(inOrder.PullForward(seat, inOrder.Peek(seat, 2).back()));
    inOrder.Returned(seat);
    EXPECT_EQ(Draw(inOrder, seat, 3), Photos(5).mid(0, 3)) << "the returned partner keeps its place";
}

// In list order the second monitor follows the lead, and jumps ahead by as
// many pictures as the lead showed meanwhile: a partner it pulled forward and
// then jumped over is passed over once, not once more in the next round.
TEST(PictureDeck, PairsJumpedOverInListOrderComeAgainNextRound)
{
    TPictureDeck deck(TPictureDeck::SourceOfList({"a", "b", "c", "d", "e", "f", "g", "h"}), false);
    const int lead = deck.Join(), second = deck.Join();
    EXPECT_EQ(Next(deck, lead), "a");
    ASSERT_EQ(deck.At(*deck.Deal(second)), "e");
    const std::vector<qsizetype> coming = deck.Peek(second, 1);
    ASSERT_EQ(coming.size(), 1u);
    ASSERT_TRUE(deck.PullForward(second, coming.front()));  // "e+f"
    deck.Turned(second, true);
    EXPECT_EQ(Draw(deck, lead, 3), QStringList({"b", "c", "d"}));
    EXPECT_EQ(Next(deck, second), "h") << "past f, already shown, and g";
    QStringList followed;
    for (int i = 0; i < 8; ++i) {
        Next(deck, lead);
        followed << Next(deck, second);
    }
    EXPECT_EQ(followed, QStringList({"a", "b", "c", "d", "e", "f", "g", "h"}));
}

}  // namespace

}  // namespace imagesaver::show
