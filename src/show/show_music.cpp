/*
 * Wraps the music library's start, stop and pause so that a failing start or stop is logged and
 * the show goes on.
 */
#include "show/show_music.h"

#include "platform/debug_log.h"
#include "settings/saver_settings.h"

#include "music/music_playlist.h"

#include <exception>

namespace imagesaver::show {

void StartShowMusic(const settings::TSaverSetting& settings, const settings::TListedFolders& folders)
{
    try {
        music::StartMusic(settings, folders);
    } catch (const std::exception& error) {
        platform::DebugLog("music", QStringLiteral("music did not start: %1").arg(QString::fromLocal8Bit(error.what())));
    }
}

void StopShowMusic()
{
    try {
        // An exception from ClearPlaylist skips StopMusic and is logged like one from StopMusic.
        music::ClearPlaylist();
        music::StopMusic();
    } catch (const std::exception& error) {
        platform::DebugLog("music", QStringLiteral("music did not stop: %1").arg(QString::fromLocal8Bit(error.what())));
    }
}

void PauseShowMusic(bool paused)
{
    // PauseMusic is called without a try, so any exception it throws reaches the caller.
    music::PauseMusic(paused);
}

}  // namespace imagesaver::show
