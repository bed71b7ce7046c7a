#pragma once
#include <QDate>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

#include "show/picture_deck.h"

namespace imagesaver::picture {
class TPhotoDateIndex;
}

namespace imagesaver::show {

// The orders of a shuffled show that follow the photos' capture dates (the
// date index, picture/photo_date_index.h), as a preference of the deck:
// - OnThisDay: each round begins with the photos taken on today's date in an
//   earlier year, then those taken within three days of it in an earlier
//   year ("this week"), then the rest as the plain shuffle deals it;
// - RecentFirst: each round draws recent photos with more chance than old
//   ones (a photo a year old half as often as one of this week, ten years old
//   a tenth as often as it), so the newest come early in the round and the
//   oldest still once in it.
// A photo whose date is unknown (none in its metadata, or not indexed yet)
// is dealt as the plain shuffle would: among the rest for OnThisDay, with the
// weight of a three-year-old photo for RecentFirst. Without an index the
// orders are the plain shuffle.
enum class TShuffleOrder { Plain, OnThisDay, RecentFirst };

// The settings file's and the command line's words: "on-this-day",
// "recent-first"; anything else (and "random") is Plain.
TShuffleOrder ShuffleOrderFromText(const QString& text);
QString ShuffleOrderText(TShuffleOrder order);  // empty for Plain

// A photo's place in the order; `takenDay` is a Julian day number, 0
// unknown.
TPictureDeck::TCardPreference DatePreference(TShuffleOrder order, std::int32_t takenDay, QDate today);

// Makes `deck` follow `order` on the dates `index` finds as it goes.
void PreferByDate(TPictureDeck& deck, TShuffleOrder order, std::shared_ptr<const picture::TPhotoDateIndex> index);

}  // namespace imagesaver::show
