#pragma once

namespace imagesaver::settings {
struct TSaverSetting;
struct TListedFolders;
}

namespace imagesaver::show {

// The show window's music: started from the window's settings when the show
// appears (its listed files looked for in `folders` too), cleared and
// stopped first thing when it closes.
void StartShowMusic(const settings::TSaverSetting& settings, const settings::TListedFolders& folders);
void StopShowMusic();
// The show's pause holds the music, and plays it on when it ends.
void PauseShowMusic(bool paused);

}  // namespace imagesaver::show
