// The orders of a shuffled show that follow the photos' capture dates.
#include "show/date_order.h"

#include "picture/photo_date_index.h"
#include "platform/random.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

namespace imagesaver::show {

namespace {

std::int32_t Day(int year, int month, int day) { return static_cast<std::int32_t>(QDate(year, month, day).toJulianDay()); }

TEST(DateOrder, OnThisDayTiers)
{
    const QDate today(2026, 7, 14);
    const struct {
        std::int32_t Taken;
        int Tier;
    } cases[] = {
        {Day(2018, 7, 14), 0},  // on this day, years ago
        {Day(1999, 7, 14), 0},
        {Day(2026, 7, 14), 2},  // today is not a memory
        {Day(2025, 7, 11), 1},  // this week, a year ago
        {Day(2025, 7, 17), 1},
        {Day(2025, 7, 18), 2},
        {Day(2020, 7, 10), 2},
        {0, 2},                 // unknown
    };
    for (const auto& c : cases)
        EXPECT_EQ(DatePreference(TShuffleOrder::OnThisDay, c.Taken, today).Tier, c.Tier) << QDate::fromJulianDay(c.Taken).toString(Qt::ISODate).toStdString();
    // Around the year's end, and 29 February in a year without one.
    EXPECT_EQ(DatePreference(TShuffleOrder::OnThisDay, Day(2019, 12, 30), QDate(2027, 1, 1)).Tier, 1);
    EXPECT_EQ(DatePreference(TShuffleOrder::OnThisDay, Day(2020, 2, 29), QDate(2027, 2, 28)).Tier, 0);
    EXPECT_EQ(DatePreference(TShuffleOrder::OnThisDay, Day(2020, 2, 29), QDate(2028, 2, 28)).Tier, 1);
}

TEST(DateOrder, RecentFirstWeights)
{
    const QDate today(2026, 7, 14);
    const auto weight = [&](std::int32_t day) { return DatePreference(TShuffleOrder::RecentFirst, day, today).Weight; };
    EXPECT_DOUBLE_EQ(weight(Day(2026, 7, 14)), 1.0);
    EXPECT_NEAR(weight(Day(2025, 7, 14)), 0.5, 0.01);
    EXPECT_NEAR(weight(Day(2016, 7, 14)), 1.0 / 11, 0.01);
    EXPECT_DOUBLE_EQ(weight(0), 0.25);               // unknown: as a three-year-old photo
    EXPECT_DOUBLE_EQ(weight(Day(2027, 1, 1)), 1.0);  // a camera clock ahead
    EXPECT_EQ(DatePreference(TShuffleOrder::RecentFirst, Day(1990, 1, 1), today).Tier, 0);
    EXPECT_EQ(DatePreference(TShuffleOrder::Plain, Day(2026, 7, 14), today), TPictureDeck::TCardPreference{});
}

TEST(DateOrder, Words)
{
    for (const TShuffleOrder order : {TShuffleOrder::Plain, TShuffleOrder::OnThisDay, TShuffleOrder::RecentFirst})
        EXPECT_EQ(ShuffleOrderFromText(ShuffleOrderText(order)), order);
    EXPECT_EQ(ShuffleOrderFromText(QStringLiteral(" On-This-Day ")), TShuffleOrder::OnThisDay);
    EXPECT_EQ(ShuffleOrderFromText(QStringLiteral("random")), TShuffleOrder::Plain);
    EXPECT_EQ(ShuffleOrderFromText(QStringLiteral("bogus")), TShuffleOrder::Plain);
}

// The deck with a preference: each round deals the lowest tier first, and
// still every card once a round.
TEST(DateOrder, DeckDealsPreferredCardsFirstInEveryRound)
{
    platform::SeedRandom(7);
    QStringList photos;
    for (int i = 0; i < 40; ++i)
        photos << QStringLiteral("/p/%1.jpg").arg(i);
    TPictureDeck deck(TPictureDeck::SourceOfList(photos), true);
    // Cards 5, 6 and 7 are "on this day", 20..24 "this week".
    deck.Prefer([] {
        return [](qsizetype card) {
            return TPictureDeck::TCardPreference{card >= 5 && card <= 7 ? 0 : card >= 20 && card <= 24 ? 1 : 2, 1};
        };
    });
    const int seat = deck.Join();
    for (int round = 0; round < 3; ++round) {
        QList<qsizetype> dealt;
        for (int i = 0; i < photos.size(); ++i) {
            const std::optional<qsizetype> card = deck.Deal(seat);
            ASSERT_TRUE(card);
            deck.Turned(seat, true);
            dealt << *card;
        }
        const QList<qsizetype> first(dealt.begin(), dealt.begin() + 3);
        const QList<qsizetype> next(dealt.begin() + 3, dealt.begin() + 8);
        EXPECT_EQ(QSet<qsizetype>(first.begin(), first.end()), (QSet<qsizetype>{5, 6, 7})) << round;
        EXPECT_EQ(QSet<qsizetype>(next.begin(), next.end()), (QSet<qsizetype>{20, 21, 22, 23, 24})) << round;
        EXPECT_EQ(QSet<qsizetype>(dealt.begin(), dealt.end()).size(), photos.size()) << round;
    }
}

// The show's wiring: the deck follows the dates its index found, and deals
// as the plain shuffle what it does not know.
TEST(DateOrder, DeckFollowsTheIndex)
{
    platform::SeedRandom(3);
    const QDate today = QDate::currentDate();
    QStringList photos;
    for (int i = 0; i < 30; ++i)
        photos << QStringLiteral("/p/%1.jpg").arg(i);
    // Photos 10 and 20 were taken on this day years ago; the rest a month off.
    const auto reader = [today](const QString& path) {
        picture::TIndexedPhoto photo;
        const bool memory = path == QLatin1String("/p/10.jpg") || path == QLatin1String("/p/20.jpg");
        photo.TakenDay = static_cast<std::int32_t>(today.addYears(-5).addDays(memory ? 0 : 40).toJulianDay());
        return photo;
    };
    // The index looks at files that exist; the reader goes by their names.
    QTemporaryDir dir;
    QStringList files;
    for (int i = 0; i < 30; ++i) {
        QFile file(dir.filePath(QStringLiteral("%1.jpg").arg(i)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        files << file.fileName();
    }
    const auto byName = [reader](const QString& path) { return reader(QStringLiteral("/p/") + QFileInfo(path).fileName()); };
    auto index = std::make_shared<picture::TPhotoDateIndex>(
        picture::TPhotoDateIndex::TSource{[files] { return files.size(); }, [files](qsizetype i) { return files.at(i); },
                                          [] { return true; }},
        QString(), byName, false);
    ASSERT_TRUE(index->WaitUntilComplete(30000));
    TPictureDeck deck(TPictureDeck::SourceOfList(files), true);
    PreferByDate(deck, TShuffleOrder::OnThisDay, index);
    const int seat = deck.Join();
    QSet<QString> first;
    for (int i = 0; i < 2; ++i) {
        first << QFileInfo(deck.At(*deck.Deal(seat))).fileName();
        deck.Turned(seat, true);
    }
    EXPECT_EQ(first, (QSet<QString>{"10.jpg", "20.jpg"}));
}

// Weighted: heavy cards tend to come early, light ones still come.
TEST(DateOrder, DeckDrawsHeavyCardsEarlierButEveryCardOnce)
{
    platform::SeedRandom(11);
    QStringList photos;
    for (int i = 0; i < 200; ++i)
        photos << QStringLiteral("/p/%1.jpg").arg(i);
    TPictureDeck deck(TPictureDeck::SourceOfList(photos), true);
    // The first hundred weigh twenty times the others.
    deck.Prefer([] { return [](qsizetype card) { return TPictureDeck::TCardPreference{0, card < 100 ? 20.0 : 1.0}; }; });
    const int seat = deck.Join();
    QSet<qsizetype> dealt;
    int heavyInFirstHalf = 0;
    for (int i = 0; i < 200; ++i) {
        const qsizetype card = *deck.Deal(seat);
        deck.Turned(seat, true);
        dealt.insert(card);
        if (i < 100 && card < 100)
            ++heavyInFirstHalf;
    }
    EXPECT_EQ(dealt.size(), 200);
    EXPECT_GT(heavyInFirstHalf, 80);
}

}  // namespace

}  // namespace imagesaver::show
