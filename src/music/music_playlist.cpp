#include "music/music_playlist.h"

#include "music/media_track_player.h"
#include "music/music_folder.h"
#include "music/mpeg_player.h"
#include "platform/debug_log.h"
#include "platform/random.h"
#include "settings/saver_settings.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <exception>

namespace imagesaver::music {

namespace {

struct MusicModule {
    TMyMusicSet Set;
    TMusicPlayerFactory Factory = DefaultMusicPlayerFactory();
    bool MediaPlayerForMp3 = false;
    std::unique_ptr<IMpegTrackPlayer> MpegPlayer;
    std::unique_ptr<IMediaTrackPlayer> MediaPlayer;
    bool ReleaseScheduled = false;
    bool Paused = false;
};

MusicModule& Module()
{
    static MusicModule module;
    return module;
}

void ReleaseAtApplicationEnd()
{
    ReleaseMusicPlayers();
    Module().ReleaseScheduled = false;
}

// The players hold Qt objects that must go before the application object
// does, not at static destruction.
void ScheduleRelease()
{
    MusicModule& m = Module();
    if (!m.ReleaseScheduled && QCoreApplication::instance()) {
        qAddPostRoutine(&ReleaseAtApplicationEnd);
        m.ReleaseScheduled = true;
    }
}

void LogDropped(const char* what, const QString& file)
{
    try {
        throw;
    } catch (const std::exception& error) {
        platform::DebugLog("music", QStringLiteral("%1 %2: %3").arg(QLatin1String(what), file,
                                                          QString::fromLocal8Bit(error.what())));
    } catch (...) {
        platform::DebugLog("music", QStringLiteral("%1 %2 failed").arg(QLatin1String(what), file));
    }
}

void PlayMpegTrack(const QString& fileName)
{
    MusicModule& m = Module();
    try {
        if (!m.MpegPlayer) {
            // Stored before the library is loaded: a failed load is not
            // retried, every later track fails at Open.
            m.MpegPlayer = m.Factory.CreateMpegPlayer();
            if (!m.MpegPlayer)
                return;
            m.MpegPlayer->SetOnPlayEnd([] { TrackEnded(nullptr); });
            ScheduleRelease();
            m.MpegPlayer->LoadMPEGLibrary();
        }
        m.MpegPlayer->SetStreamName(fileName);
        m.MpegPlayer->Open();
        m.MpegPlayer->Play();
        if (m.Paused)
            m.MpegPlayer->Pause(true);  // a track that followed the last one as the show paused
    } catch (...) {
        LogDropped("cannot play", fileName);
    }
}

void StopMpegTrack()
{
    MusicModule& m = Module();
    if (!m.MpegPlayer)
        return;
    try {
        // A paused stream is stopped too: the show may end while paused.
        const std::int32_t mode = m.MpegPlayer->GetPlayerMode();
        if (mode == kMpegModePlaying || mode == kMpegModePaused) {
            m.MpegPlayer->Stop();
            m.MpegPlayer->Close();
        }
    } catch (...) {
        LogDropped("cannot stop", QStringLiteral("MPEG track"));
    }
}

void PlayMediaTrack(const QString& fileName)
{
    MusicModule& m = Module();
    try {
        if (!m.MediaPlayer) {
            m.MediaPlayer = m.Factory.CreateMediaPlayer();
            if (!m.MediaPlayer)
                return;
            m.MediaPlayer->SetOnNotify([] { TrackEnded(nullptr); });
            ScheduleRelease();
        }
        m.MediaPlayer->Close();
        m.MediaPlayer->Pause(m.Paused);
        m.MediaPlayer->SetFileName(fileName);
        if (!m.MediaPlayer->Open()) {
            platform::DebugLog("music", QStringLiteral("cannot play %1").arg(fileName));
            return;
        }
        m.MediaPlayer->Play();
    } catch (...) {
        LogDropped("cannot play", fileName);
    }
}

void StopMediaTrack()
{
    MusicModule& m = Module();
    if (!m.MediaPlayer)
        return;
    try {
        if (m.MediaPlayer->IsPlaying()) {
            m.MediaPlayer->Stop();
            m.MediaPlayer->Close();
        }
    } catch (...) {
        LogDropped("cannot stop", QStringLiteral("media track"));
    }
}

}  // namespace

const TMyMusicSet& MusicSet() { return Module().Set; }

bool IsMpegTrack(const QString& fileName, bool mediaPlayerForMp3)
{
    // The extension runs from the last "." of the name part, dot included.
    const qsizetype nameStart =
        std::max(fileName.lastIndexOf(QLatin1Char('/')), fileName.lastIndexOf(QLatin1Char('\\'))) + 1;
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot >= nameStart ? fileName.mid(dot).toUpper() : QString();
    return extension == QLatin1String(".MP3") && !mediaPlayerForMp3;
}

void SetPlaylist(const QStringList& list, bool randomOrder, bool loopPlay, const QStringList& subFolderEntries)
{
    TMyMusicSet& set = Module().Set;
    set.Tracks = list;
    set.SubFolderEntries = QSet<QString>(subFolderEntries.cbegin(), subFolderEntries.cend());
    set.FolderWalk.reset();
    set.RandomOrder = randomOrder;
    set.LoopPlay = loopPlay;
    platform::RandomizeFromClock();
    set.CurrentTrack.clear();
    set.TrackIndex = -1;
    set.PlayCount = -1;
    set.FolderTracks.clear();
}

void SelectNextTrack()
{
    TMyMusicSet& set = Module().Set;
    set.CurrentTrack.clear();
    if (!set.Tracks || set.Tracks->isEmpty())
        return;
    const auto count = static_cast<std::int32_t>(set.Tracks->size());
    if (set.RandomOrder) {
        ++set.PlayCount;
        if (set.LoopPlay || count > set.PlayCount)
            set.TrackIndex = platform::Random(count);
        else
            set.TrackIndex = -1;
    } else if (set.TrackIndex == -1) {
        set.TrackIndex = 0;
    } else {
        ++set.TrackIndex;
        if (set.TrackIndex >= count)
            set.TrackIndex = set.LoopPlay ? 0 : -1;
    }
    if (set.TrackIndex == -1)
        set.PlayCount = -1;
    else
        set.CurrentTrack = set.Tracks->at(set.TrackIndex);
}

void PlayNextTrack(const QString& fileName)
{
    TMyMusicSet& set = Module().Set;
    // The next folder of a folder entry is read when its turn comes.
    if (set.FolderTracks.isEmpty() && set.FolderWalk && fileName.isEmpty()) {
        set.FolderTracks = set.FolderWalk->NextTracks();
        if (set.FolderWalk->Finished())
            set.FolderWalk.reset();
    }
    if (!fileName.isEmpty()) {
        set.CurrentTrack = fileName;
        set.FolderTracks.clear();
        set.FolderWalk.reset();
        if (set.Tracks)
            set.Tracks->clear();
    } else if (!set.FolderTracks.isEmpty()) {
        set.CurrentTrack = set.FolderTracks.takeFirst();
    } else {
        SelectNextTrack();
    }
    if (IsMusicFolderEntry(set.CurrentTrack)) {
        const QString folder = set.CurrentTrack;
        set.FolderWalk = std::make_shared<TMusicFolderWalk>(folder, set.SubFolderEntries.contains(folder));
        set.FolderTracks = set.FolderWalk->NextTracks();
        if (set.FolderWalk->Finished())
            set.FolderWalk.reset();
        set.CurrentTrack = set.FolderTracks.isEmpty() ? QString() : set.FolderTracks.takeFirst();
        // Like a missing file, a folder without music ends the music.
        if (set.CurrentTrack.isEmpty()) {
            platform::DebugLog("music", QStringLiteral("folder %1 skipped: it holds no music files (or cannot be read); the music ends")
                                  .arg(folder));
            return;
        }
    }
    // A missing file ends the music: no player starts, so no end event follows.
    if (set.CurrentTrack.isEmpty() || !QFileInfo(set.CurrentTrack).isFile()) {
        if (!set.CurrentTrack.isEmpty())
            platform::DebugLog("music", QStringLiteral("%1 skipped: the file is missing; the music ends").arg(set.CurrentTrack));
        return;
    }
    const QString track = set.CurrentTrack;
    platform::DebugLog("music", QStringLiteral("next track: %1").arg(track));
    if (IsMpegTrack(track, Module().MediaPlayerForMp3))
        PlayMpegTrack(track);
    else
        PlayMediaTrack(track);
}

void StopMusic()
{
    StopMpegTrack();
    StopMediaTrack();
    Module().Paused = false;
    Module().Set.CurrentTrack.clear();
}

void ClearPlaylist()
{
    TMyMusicSet& set = Module().Set;
    if (set.Tracks)
        set.Tracks->clear();
    set.CurrentTrack.clear();
    set.TrackIndex = -1;
    set.PlayCount = -1;
    set.FolderTracks.clear();
    set.FolderWalk.reset();
}

void PauseMusic(bool paused)
{
    MusicModule& m = Module();
    if (m.Paused == paused)
        return;
    m.Paused = paused;
    if (m.MpegPlayer) {
        try {
            const std::int32_t mode = m.MpegPlayer->GetPlayerMode();
            if (mode == (paused ? kMpegModePlaying : kMpegModePaused))
                m.MpegPlayer->Pause(paused);
        } catch (...) {
            LogDropped(paused ? "cannot pause" : "cannot resume", QStringLiteral("MPEG track"));
        }
    }
    if (m.MediaPlayer) {
        try {
            m.MediaPlayer->Pause(paused);
        } catch (...) {
            LogDropped(paused ? "cannot pause" : "cannot resume", QStringLiteral("media track"));
        }
    }
}

void TrackEnded(QObject* /*sender*/) { PlayNextTrack(QString()); }

void StartMusic(bool playMusic, const QStringList& musicList, bool randomMusic, bool loopMusic,
                const QStringList& subFolderEntries)
{
    if (!playMusic || musicList.isEmpty())
        return;
    StopMusic();
    SetPlaylist(musicList, randomMusic, loopMusic, subFolderEntries);
    PlayNextTrack(QString());
}

void StartMusic(const settings::TSaverSetting& settings)
{
    SetMediaPlayerForMp3(settings.MediaPlayerMp3);
    StartMusic(settings.PlayMusic, settings.MusicList, settings.RandomMusic, settings.LoopMusic,
               settings.MusicSubFolderEntries);
}

void SetMediaPlayerForMp3(bool mediaPlayerForMp3) { Module().MediaPlayerForMp3 = mediaPlayerForMp3; }

void CloseMusic()
{
    ClearPlaylist();
    StopMusic();
}

TMusicPlayerFactory DefaultMusicPlayerFactory()
{
    TMusicPlayerFactory factory;
    factory.CreateMpegPlayer = []() -> std::unique_ptr<IMpegTrackPlayer> {
        auto player = std::make_unique<TMPEGPlayer>(nullptr);
        player->SetSeekable(false);
        player->SetFromStream(false);
        player->SetPlayerPriority(TPlayPriority::Normal);
        player->SetUseTimer(true);
        player->SetTimerFreq(1000);
        player->SetAutoPlay(false);
        player->SetOutputDevice(TOutputDevice::wavemapper);
        player->SetStartPos(0);
        player->SetEndPos(0);
        player->SetPathToDLL(QString());
        return player;
    };
    factory.CreateMediaPlayer = []() -> std::unique_ptr<IMediaTrackPlayer> {
        return std::make_unique<TMediaTrackPlayer>(nullptr);
    };
    return factory;
}

void SetMusicPlayerFactory(TMusicPlayerFactory factory)
{
    ReleaseMusicPlayers();
    Module().Factory = std::move(factory);
}

void ReleaseMusicPlayers()
{
    MusicModule& m = Module();
    m.MpegPlayer.reset();
    m.MediaPlayer.reset();
}

}  // namespace imagesaver::music
