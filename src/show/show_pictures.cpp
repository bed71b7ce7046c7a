#include "show/show_pictures.h"

#include "settings/picture_source.h"
#include "settings/saver_settings.h"

std::shared_ptr<TPictureDeck> MakeShowDeck(const imagesaver::settings::TSaverSetting& settings)
{
    imagesaver::settings::TPictureSource* source = imagesaver::settings::ShowPictureSource();
    if (source == nullptr)
        return std::make_shared<TPictureDeck>(TPictureDeck::SourceOfList(settings.PictureList), settings.RandomImage);
    // The source lives as long as the process's show: start-up keeps it
    // until every window of the show is gone. It shares its list, which
    // outlives even the source.
    std::shared_ptr<imagesaver::settings::TPictureList> list = source->List();
    return std::make_shared<TPictureDeck>(
        TPictureDeck::TSource{[list] { return list->Count(); }, [list](qsizetype i) { return list->At(i); },
                              [list] { return list->IsFinished(); }},
        settings.RandomImage);
}

void WhenPicturesFound(QObject* receiver, const std::function<void()>& found)
{
    imagesaver::settings::TPictureSource* source = imagesaver::settings::ShowPictureSource();
    if (source == nullptr)
        return;
    QObject::connect(source, &imagesaver::settings::TPictureSource::Grown, receiver, [found](qsizetype) { found(); });
    QObject::connect(source, &imagesaver::settings::TPictureSource::Completed, receiver, [found](qsizetype) { found(); });
}
