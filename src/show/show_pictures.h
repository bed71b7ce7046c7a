#pragma once
#include <memory>

#include "show/picture_deck.h"

class QObject;
namespace imagesaver::settings {
struct TSaverSetting;
}

namespace imagesaver::show {

// The deck a show deals from: the pictures the folder walk finds while the
// show runs, when start-up started one for this process; else the settings'
// picture list, complete from the start. The photos the user hid are left
// out (platform/hidden_photos.h).
std::shared_ptr<TPictureDeck> MakeShowDeck(const settings::TSaverSetting& settings);

// Calls `found` on `receiver`'s thread whenever the walk beside the show
// finds more pictures or finishes; nothing when no walk was started.
void WhenPicturesFound(QObject* receiver, const std::function<void()>& found);

}  // namespace imagesaver::show
