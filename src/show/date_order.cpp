#include "show/date_order.h"

#include <cmath>
#include <cstdlib>

#include "picture/photo_date_index.h"

namespace imagesaver::show {

namespace {

// The distance in days between two days of the year, around the year's end.
int DaysApartInTheYear(QDate a, QDate b)
{
    // Compared in a leap year, so 29 February has its place.
    const QDate x(2000, a.month(), a.day());
    const QDate y(2000, b.month(), b.day());
    const int apart = static_cast<int>(std::llabs(x.daysTo(y)));
    return std::min(apart, 366 - apart);
}

}  // namespace

TShuffleOrder ShuffleOrderFromText(const QString& text)
{
    const QString word = text.trimmed().toLower();
    if (word == QLatin1String("on-this-day"))
        return TShuffleOrder::OnThisDay;
    if (word == QLatin1String("recent-first"))
        return TShuffleOrder::RecentFirst;
    return TShuffleOrder::Plain;
}

QString ShuffleOrderText(TShuffleOrder order)
{
    switch (order) {
    case TShuffleOrder::OnThisDay: return QStringLiteral("on-this-day");
    case TShuffleOrder::RecentFirst: return QStringLiteral("recent-first");
    case TShuffleOrder::Plain: break;
    }
    return QString();
}

TPictureDeck::TCardPreference DatePreference(TShuffleOrder order, std::int32_t takenDay, QDate today)
{
    const QDate taken = takenDay > 0 ? QDate::fromJulianDay(takenDay) : QDate();
    switch (order) {
    case TShuffleOrder::OnThisDay: {
        if (!taken.isValid() || taken.year() >= today.year())
            return {2, 1};
        // 29 February is remembered on 28 February of other years.
        const bool sameDay = (taken.month() == today.month() && taken.day() == today.day())
                             || (taken.month() == 2 && taken.day() == 29 && today.month() == 2 && today.day() == 28
                                 && !QDate::isLeapYear(today.year()));
        if (sameDay)
            return {0, 1};
        return {DaysApartInTheYear(taken, today) <= 3 ? 1 : 2, 1};
    }
    case TShuffleOrder::RecentFirst: {
        const double years = taken.isValid() ? std::max<qint64>(0, taken.daysTo(today)) / 365.25 : 3.0;
        return {0, 1.0 / (1.0 + years)};
    }
    case TShuffleOrder::Plain: break;
    }
    return {};
}

void PreferByDate(TPictureDeck& deck, TShuffleOrder order, std::shared_ptr<const picture::TPhotoDateIndex> index)
{
    if (order == TShuffleOrder::Plain || !index)
        return;
    // A draw weighs every card left in the round, 100,000 of them in a large
    // library: each day's preference is worked out once (until the date
    // changes) and then looked up. The deck calls this on its thread only.
    struct TDayTable {
        QDate Today;
        std::int32_t First = 0;  // the Julian day of Preferences[0]
        std::vector<TPictureDeck::TCardPreference> Preferences;
        std::vector<bool> Known;
    };
    auto table = std::make_shared<TDayTable>();
    deck.Prefer([order, index, table]() -> TPictureDeck::TPreference {
        const QDate today = QDate::currentDate();
        if (table->Today != today) {
            // From 1826 (the oldest photograph) to a year ahead of today.
            table->Today = today;
            table->First = static_cast<std::int32_t>(QDate(1826, 1, 1).toJulianDay());
            const auto size = static_cast<std::size_t>(today.addYears(1).toJulianDay() - table->First);
            table->Preferences.assign(size, {});
            table->Known.assign(size, false);
        }
        // The dates as far as known now, for this draw.
        return [order, table, days = index->Days(), unknown = DatePreference(order, 0, today)](qsizetype position) {
            const std::int32_t day = position >= 0 && static_cast<std::size_t>(position) < days->size()
                                         ? (*days)[static_cast<std::size_t>(position)]
                                         : 0;
            if (day <= 0)
                return unknown;
            const std::size_t slot = static_cast<std::size_t>(day - table->First);
            if (day < table->First || slot >= table->Preferences.size())
                return DatePreference(order, day, table->Today);
            if (!table->Known[slot]) {
                table->Preferences[slot] = DatePreference(order, day, table->Today);
                table->Known[slot] = true;
            }
            return table->Preferences[slot];
        };
    });
}

}  // namespace imagesaver::show
