#pragma once
// The background music of the full-screen show: the playlist record and its
// operations, and the two players it owns (the MPEG player for ".mp3" files,
// the media player for every other file). The music is a chain of end
// events: each ended track makes the playlist choose and start the next one.
// Main thread only (what looks at the file system runs on a worker of its
// own, SetMusicFileWork); nothing here raises or reports an error.
#include "music/music_folder.h"
#include "music/music_players.h"
#include "settings/listed_entry.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace imagesaver::settings {
struct TSaverSetting;
}

namespace imagesaver::music {

// The playlist record. Its name is the one the player contract gives it (as
// TMPEGPlayer's is), kept so that the music reads as that contract describes.
struct TMyMusicSet {
    std::optional<QStringList> Tracks;  // absent until the first SetPlaylist
    bool RandomOrder = false;
    bool LoopPlay = false;
    QString CurrentTrack;         // the track chosen last; empty when none
    std::int32_t TrackIndex = -1;  // index of CurrentTrack; -1 before the first and after the end
    std::int32_t PlayCount = -1;   // random order: draws made so far minus one
    // When the chosen entry is a folder: the music files of the folder being
    // played still to come, in album order, and the walk that gives the
    // folder's further folders (its sub-folders, when it takes them in).
    // They play one after another before the next entry is chosen.
    QStringList FolderTracks;
    std::shared_ptr<TMusicFolderWalk> FolderWalk;
    // The folder entries of Tracks that take in their sub-folders.
    QSet<QString> SubFolderEntries;
};

// The module's one playlist record (read access for the show and the tests).
const TMyMusicSet& MusicSet();

// `subFolderEntries`: the folder entries of `list` that take in the music of
// their sub-folders.
void SetPlaylist(const QStringList& list, bool randomOrder, bool loopPlay, const QStringList& subFolderEntries = {});
// Empty name: choose the next track and start it. A name: play that file
// once, emptying the playlist so the music ends after it. A folder (chosen or
// named) plays its music files in album order (music/music_folder.h), then
// those of its sub-folders when it takes them in.
void PlayNextTrack(const QString& fileName = QString());
void SelectNextTrack();
void StopMusic();
void ClearPlaylist();
// Holds the track that plays where it is, or plays on from there (the
// show's pause). Stopping the music ends a pause.
void PauseMusic(bool paused);
// Bound to both players' end events.
void TrackEnded(QObject* sender);

// The show window's calls. StartMusic when the window is shown: starts the
// list when music is on and the list is not empty, else leaves whatever
// plays alone. The overload with the window's settings takes PlayMusic,
// MusicList, MusicSubFolderEntries, RandomMusic and LoopMusic from them, and the choice of player
// for MP3 files (SetMediaPlayerForMp3) from MediaPlayerMp3; it looks the
// list's entries up as listed (a file also in `folders`) on the music's
// worker, leaves out those found nowhere, and starts the list found.
void StartMusic(const settings::TSaverSetting& settings, const settings::TListedFolders& folders = {});
void StartMusic(bool playMusic, const QStringList& musicList, bool randomMusic, bool loopMusic,
                const QStringList& subFolderEntries = {});
// Whether MP3 files go to the platform media player instead of the MPEG
// player, from the next track on. Off until set.
void SetMediaPlayerForMp3(bool mediaPlayerForMp3);
// When the window closes, before anything else: ClearPlaylist, then StopMusic,
// so that a late end report of the stopped track plays nothing.
void CloseMusic();

// How the playlist makes its players; the default makes the real ones. Tests
// install fakes. Setting a factory releases players made by the previous one.
struct TMusicPlayerFactory {
    std::function<std::unique_ptr<IMpegTrackPlayer>()> CreateMpegPlayer;
    std::function<std::unique_ptr<IMediaTrackPlayer>()> CreateMediaPlayer;
};
void SetMusicPlayerFactory(TMusicPlayerFactory factory);
TMusicPlayerFactory DefaultMusicPlayerFactory();
// Destroys both players (when they exist). Runs by itself when the
// application object goes away; a stream that plays is stopped first.
void ReleaseMusicPlayers();
// The extension rule: true when the file goes to the MPEG player.
bool IsMpegTrack(const QString& fileName, bool mediaPlayerForMp3);

// How the playlist does what looks at the file system (whether an entry is
// a folder or a file that is there, reading a folder's next tracks): `work`,
// then `done` on the calling (main) thread. The default runs `work` on the
// music's own worker and hands `done` to the application's event loop, so
// that music on a share that stopped answering holds up nothing; the next
// track starts once the answer comes. Without an application object both run
// at once. Tests of the playlist's order install MusicFileWorkAtOnce.
using TMusicFileWork = std::function<void(std::function<void()> work, std::function<void()> done)>;
void SetMusicFileWork(TMusicFileWork fileWork);
TMusicFileWork MusicFileWorkOnWorker();
TMusicFileWork MusicFileWorkAtOnce();

}  // namespace imagesaver::music
