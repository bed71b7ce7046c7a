#include "show/show_pictures.h"

#include "picture/photo_date_index.h"
#include "platform/background_thread.h"
#include "platform/hidden_photos.h"
#include "settings/picture_list.h"
#include "settings/picture_source.h"
#include "settings/saver_settings.h"
#include "show/date_order.h"

namespace imagesaver::show {

namespace {

// What names the library whose date index a show uses: its listed entries,
// or the list itself when no entries were given.
QStringList LibraryOf(const settings::TSaverSetting& settings)
{
    QStringList library;
    for (const settings::TPictureWalkEntry& entry : settings.PictureEntries)
        library << entry.Path;
    return library.isEmpty() ? settings.PictureList : library;
}

std::shared_ptr<TPictureDeck> MakeDeck(const settings::TSaverSetting& settings, settings::TPictureSource* source)
{
    std::shared_ptr<TPictureDeck> deck;
    picture::TPhotoDateIndex::TSource indexed;
    if (source == nullptr) {
        deck = std::make_shared<TPictureDeck>(TPictureDeck::SourceOfList(settings.PictureList), settings.RandomImage);
        indexed = {[count = settings.PictureList.size()] { return count; },
                   [list = settings.PictureList](qsizetype i) { return list.value(i); }, [] { return true; }};
    } else {
        // The source lives as long as the show: start-up keeps it until
        // every window of the show is gone. It shares its list, which
        // outlives even the source, and which any thread may read.
        std::shared_ptr<settings::TPictureList> list = source->List();
        deck = std::make_shared<TPictureDeck>(
            TPictureDeck::TSource{[list] { return list->Count(); }, [list](qsizetype i) { return list->At(i); },
                                  [list] { return list->IsFinished(); }},
            settings.RandomImage);
        indexed = {[list] { return list->Count(); }, [list](qsizetype i) { return list->At(i); },
                   [list] { return list->IsFinished(); }};
    }
    const TShuffleOrder order = ShuffleOrderFromText(settings.ShuffleOrder);
    if (settings.RandomImage && order != TShuffleOrder::Plain) {
        // The index lives with the deck's preference, so as long as the deck.
        PreferByDate(*deck, order,
                     std::make_shared<const picture::TPhotoDateIndex>(
                         std::move(indexed), picture::DateIndexPath(platform::UserCacheFolder(), LibraryOf(settings))));
    }
    return deck;
}

}  // namespace

std::shared_ptr<TPictureDeck> MakeShowDeck(const settings::TSaverSetting& settings, settings::TPictureSource* pictures)
{
    std::shared_ptr<TPictureDeck> deck = MakeDeck(settings, pictures);
    // Photos the user hid during a show stay out of every later one.
    deck->HideAll(platform::ReadHiddenPhotos(platform::HiddenPhotosPath()));
    return deck;
}

void WhenPicturesFound(settings::TPictureSource* source, QObject* receiver, const std::function<void()>& found)
{
    if (source == nullptr)
        return;
    QObject::connect(source, &settings::TPictureSource::Grown, receiver, [found](qsizetype) { found(); });
    QObject::connect(source, &settings::TPictureSource::Completed, receiver, [found](qsizetype) { found(); });
}

}  // namespace imagesaver::show
