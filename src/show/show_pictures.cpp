#include "show/show_pictures.h"

#include "platform/hidden_photos.h"
#include "settings/picture_source.h"
#include "settings/saver_settings.h"

namespace imagesaver::show {

namespace {

std::shared_ptr<TPictureDeck> MakeDeck(const settings::TSaverSetting& settings)
{
    settings::TPictureSource* source = settings::ShowPictureSource();
    if (source == nullptr)
        return std::make_shared<TPictureDeck>(TPictureDeck::SourceOfList(settings.PictureList), settings.RandomImage);
    // The source lives as long as the process's show: start-up keeps it
    // until every window of the show is gone. It shares its list, which
    // outlives even the source.
    std::shared_ptr<settings::TPictureList> list = source->List();
    return std::make_shared<TPictureDeck>(
        TPictureDeck::TSource{[list] { return list->Count(); }, [list](qsizetype i) { return list->At(i); },
                              [list] { return list->IsFinished(); }},
        settings.RandomImage);
}

}  // namespace

std::shared_ptr<TPictureDeck> MakeShowDeck(const settings::TSaverSetting& settings)
{
    std::shared_ptr<TPictureDeck> deck = MakeDeck(settings);
    // Photos the user hid during a show stay out of every later one.
    deck->HideAll(platform::ReadHiddenPhotos(platform::HiddenPhotosPath()));
    return deck;
}

void WhenPicturesFound(QObject* receiver, const std::function<void()>& found)
{
    settings::TPictureSource* source = settings::ShowPictureSource();
    if (source == nullptr)
        return;
    QObject::connect(source, &settings::TPictureSource::Grown, receiver, [found](qsizetype) { found(); });
    QObject::connect(source, &settings::TPictureSource::Completed, receiver, [found](qsizetype) { found(); });
}

}  // namespace imagesaver::show
