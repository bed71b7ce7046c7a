#pragma once
#include <memory>

#include "show/picture_deck.h"

class QObject;
namespace imagesaver::settings {
struct TSaverSetting;
class TPictureSource;
}

namespace imagesaver::show {

// The deck a show deals from: `pictures`, what the folder walk finds while
// the show runs, when start-up started one; else (null) the settings'
// picture list, complete from the start. The photos the user hid are left
// out (platform/hidden_photos.h).
std::shared_ptr<TPictureDeck> MakeShowDeck(const settings::TSaverSetting& settings, settings::TPictureSource* pictures);

// Calls `found` on `receiver`'s thread whenever the walk filling `pictures`
// finds more pictures or finishes; nothing when `pictures` is null.
void WhenPicturesFound(settings::TPictureSource* pictures, QObject* receiver, const std::function<void()>& found);

}  // namespace imagesaver::show
