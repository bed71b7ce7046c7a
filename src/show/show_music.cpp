#include "show/show_music.h"

#include "platform/debug_log.h"
#include "settings/saver_settings.h"

#include "music/music_playlist.h"

#include <exception>

void StartShowMusic(const imagesaver::settings::TSaverSetting& settings)
{
    try {
        imagesaver::music::StartMusic(settings);
    } catch (const std::exception& error) {
        imagesaver::platform::DebugLog("music", QStringLiteral("music did not start: %1").arg(QString::fromLocal8Bit(error.what())));
    }
}

void StopShowMusic()
{
    try {
        imagesaver::music::ClearPlaylist();
        imagesaver::music::StopMusic();
    } catch (const std::exception& error) {
        imagesaver::platform::DebugLog("music", QStringLiteral("music did not stop: %1").arg(QString::fromLocal8Bit(error.what())));
    }
}
