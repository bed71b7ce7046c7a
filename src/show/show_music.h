#pragma once

namespace imagesaver::settings {
struct TSaverSetting;
}

namespace imagesaver::show {

// The show window's music: started from the window's settings when the show
// appears, cleared and stopped first thing when it closes.
void StartShowMusic(const settings::TSaverSetting& settings);
void StopShowMusic();

}  // namespace imagesaver::show
