#include "music/music_playlist.h"

#include "music/media_track_player.h"
#include "music/memory_stream.h"
#include "music/music_folder.h"
#include "music/mpeg_player.h"
#include "platform/debug_log.h"
#include "platform/memory_file.h"
#include "platform/owned_worker.h"
#include "platform/owner_hand_off.h"
#include "platform/random.h"
#include "platform/share_file_system.h"
#include "settings/listed_entry.h"
#include "settings/saver_settings.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <exception>
#include <new>
#include <optional>
#include <utility>

namespace imagesaver::music {

namespace {

struct MusicModule {
    TMyMusicSet Set;
    TMusicPlayerFactory Factory = DefaultMusicPlayerFactory();
    TMusicFileWork FileWork = MusicFileWorkOnWorker();
    bool MediaPlayerForMp3 = false;
    std::unique_ptr<IMpegTrackPlayer> MpegPlayer;
    std::unique_ptr<IMediaTrackPlayer> MediaPlayer;
    bool ReleaseScheduled = false;
    bool Paused = false;
    // Counts the choices of the next track: an answer of the file system for
    // a choice that a stop, a new list or a named track has replaced since
    // starts nothing.
    std::uint64_t Choice = 0;
    // Counts the lists set or stopped: a saver's list looked up for a start
    // that a stop or another list has replaced since is not set.
    std::uint64_t ListChoice = 0;
    // Tracks left out one after another (too large for memory on a share):
    // a list of nothing else ends the music instead of going round for ever.
    int LeftOutInARow = 0;
    std::unique_ptr<platform::TOwnedWorker> Worker;
    // Where the worker hands its answers: the application object, until the
    // music lets the worker go (an answer after that finds no one to tell).
    std::optional<platform::TOwnerHandOff> Answers;
};

MusicModule& Module()
{
    static MusicModule module;
    return module;
}

// Lets the worker go without waiting for it: one stuck on a share ends on
// its own, and finds no one to tell.
void LeaveWorker()
{
    MusicModule& m = Module();
    if (m.Answers)
        m.Answers->Close();
    m.Answers.reset();
    if (m.Worker)
        m.Worker->Finish(std::chrono::steady_clock::now());
    m.Worker.reset();
}

void ReleaseAtApplicationEnd()
{
    ReleaseMusicPlayers();
    LeaveWorker();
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

void PlayMpegTrack(const QString& fileName, std::shared_ptr<const QByteArray> bytes)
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
        m.MpegPlayer->SetStreamBytes(std::move(bytes));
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

void PlayMediaTrack(const QString& fileName, std::shared_ptr<const platform::TMemoryFile> contents)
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
        m.MediaPlayer->SetFileContents(std::move(contents));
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
        if (m.MediaPlayer->IsPlaying())
            m.MediaPlayer->Stop();
        // A paused or ended track lets go of its file too.
        m.MediaPlayer->Close();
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
    ++Module().Choice;
    ++Module().ListChoice;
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
    Module().LeftOutInARow = 0;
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

namespace {

// Runs `work` through the module's file work and `done` after it, unless the
// choice it belongs to was replaced meanwhile.
void LookAtFiles(std::uint64_t choice, std::function<void()> work, std::function<void()> done)
{
    Module().FileWork(std::move(work), [choice, done = std::move(done)] {
        if (choice == Module().Choice)
            done();
    });
}

// What the music's worker read of a track before it plays, so that neither
// player opens or reads the file on the main thread. Nothing of a file on a
// local disk too large to hold (opened by its name instead).
struct TTrackContents {
    std::shared_ptr<const QByteArray> Bytes;                 // an MPEG track's
    std::shared_ptr<const platform::TMemoryFile> MemoryFile;  // any other track's
    bool LeftOut = false;  // too large to hold, and on a share: not played
};

// After this many tracks left out in a row the music ends.
constexpr int kMaxTracksLeftOutInARow = 100;

void StartTrack(const QString& track, TTrackContents contents)
{
    platform::DebugLog("music", QStringLiteral("next track: %1").arg(track));
    Module().LeftOutInARow = 0;
    if (IsMpegTrack(track, Module().MediaPlayerForMp3))
        PlayMpegTrack(track, std::move(contents.Bytes));
    else
        PlayMediaTrack(track, std::move(contents.MemoryFile));
}

enum class TTrackRead { Whole, TooLarge, LeftOut, Unreadable, NotKept };

// Reads a track on the music's worker piece by piece into `keep`, which
// says whether it kept each piece (`expect` hears the file's size first):
// at most kMaxTrackBytesInMemory from a local disk, where a larger file is
// opened by its name; from a share, where opening it by its name would hold
// the main thread, up to ShareTrackByteLimit, and a larger one, or one that
// `keep` cannot take, is left out.
TTrackRead ReadTrack(const QString& track, const std::function<void(qint64)>& expect,
                     const std::function<bool(const char*, qint64)>& keep)
{
    QFile file(track);
    qint64 limit = kMaxTrackBytesInMemory;
    if (file.open(QIODevice::ReadOnly) && file.size() > kMaxTrackBytesInMemory) {
        if (!platform::OpenFileLiesOnShare(file.handle()))
            return TTrackRead::TooLarge;
        limit = ShareTrackByteLimit(platform::AvailableMemoryBytes());
        if (file.size() > limit) {
            platform::DebugLog("music", QStringLiteral("%1 left out: it lies on a share, where it would be played from "
                                                       "memory, and holds %2 MiB, more than the %3 MiB a track may take")
                                            .arg(track)
                                            .arg(file.size() / (1024 * 1024))
                                            .arg(limit / (1024 * 1024)));
            return TTrackRead::LeftOut;
        }
    }
    if (file.isOpen()) {
        constexpr qint64 kPiece = 1024 * 1024;
        QByteArray piece(kPiece, Qt::Uninitialized);
        qint64 left = limit;  // a file that grows meanwhile is cut there
        expect(std::min(file.size(), limit));
        qint64 count = 0;
        while (left > 0 && (count = file.read(piece.data(), std::min(kPiece, left))) > 0) {
            if (!keep(piece.constData(), count)) {
                // Opening it by its name instead would hold the main thread
                // on a share.
                if (!platform::OpenFileLiesOnShare(file.handle()))
                    return TTrackRead::NotKept;
                platform::DebugLog("music", QStringLiteral("%1 left out: it lies on a share and cannot be held in memory")
                                                .arg(track));
                return TTrackRead::LeftOut;
            }
            left -= count;
        }
        if (count >= 0 && file.error() == QFile::NoError)
            return TTrackRead::Whole;
    }
    platform::DebugLog("music", QStringLiteral("cannot read %1: %2").arg(track, file.errorString()));
    return TTrackRead::Unreadable;
}

// An MPEG track's bytes, empty for one that cannot be read (the player then
// finds no stream in it).
TTrackContents ReadMpegTrack(const QString& track)
{
    auto bytes = std::make_shared<QByteArray>();
    // Memory refused (a limit on the process) leaves the track unkept.
    const TTrackRead read = ReadTrack(
        track,
        [&](qint64 size) {
            try {
                bytes->reserve(size);
            } catch (const std::bad_alloc&) {
            }
        },
        [&](const char* data, qint64 size) {
            try {
                bytes->append(data, size);
                return true;
            } catch (const std::bad_alloc&) {
                return false;
            }
        });
    if (read == TTrackRead::TooLarge || read == TTrackRead::LeftOut)
        return {nullptr, nullptr, read == TTrackRead::LeftOut};
    if (read != TTrackRead::Whole)
        bytes->clear();
    return {bytes, nullptr};
}

// Any other track in a file in memory that the media player opens by that
// file's name: empty for one that cannot be read (the player finds no sound
// in it), none when no such file can be had (the track is opened by its
// name, as one too large to hold).
TTrackContents ReadMediaTrack(const QString& track)
{
    std::shared_ptr<platform::TMemoryFile> file = platform::TMemoryFile::Create(QStringLiteral("imagesaver-track"));
    if (!file)
        return {};
    const TTrackRead read = ReadTrack(
        track, [](qint64) {}, [&](const char* data, qint64 size) { return file->Append(data, size); });
    if (read == TTrackRead::LeftOut)
        return {nullptr, nullptr, true};
    if (read == TTrackRead::Unreadable) {
        file = platform::TMemoryFile::Create(QStringLiteral("imagesaver-track"));
        return {nullptr, file && file->Finish() ? file : nullptr};
    }
    if (read != TTrackRead::Whole || !file->Finish())
        return {};
    return {nullptr, file};
}

TTrackContents ReadTrackContents(const QString& track, bool mediaPlayerForMp3)
{
    if (IsMpegTrack(track, mediaPlayerForMp3))
        return ReadMpegTrack(track);
    return ReadMediaTrack(track);
}

// What the file system says of the chosen entry.
struct TEntryFound {
    bool Folder = false;
    std::shared_ptr<TMusicFolderWalk> Walk;  // a folder's further folders; null once read
    QStringList Tracks;                      // a folder's tracks after Track
    QString Track;                           // what plays: the entry, or a folder's first track
    bool IsFile = false;
    TTrackContents Contents;  // read beforehand
};

void ChooseNextEntry(std::uint64_t choice);

// Plays the chosen entry: a folder its music files in album order (music/
// music_folder.h), then those of its sub-folders when it takes them in.
void PlayChosenEntry(std::uint64_t choice)
{
    const TMyMusicSet& set = Module().Set;
    const QString entry = set.CurrentTrack;
    if (entry.isEmpty())
        return;  // the list is at its end
    auto found = std::make_shared<TEntryFound>();
    LookAtFiles(
        choice,
        [found, entry, subFolders = set.SubFolderEntries.contains(entry), mediaPlayerForMp3 = Module().MediaPlayerForMp3] {
            if (IsMusicFolderEntry(entry)) {
                found->Folder = true;
                found->Walk = std::make_shared<TMusicFolderWalk>(entry, subFolders);
                found->Tracks = found->Walk->NextTracks();
                if (found->Walk->Finished())
                    found->Walk.reset();
                found->Track = found->Tracks.isEmpty() ? QString() : found->Tracks.takeFirst();
            } else {
                found->Track = entry;
            }
            found->IsFile = !found->Track.isEmpty() && QFileInfo(found->Track).isFile();
            if (found->IsFile)
                found->Contents = ReadTrackContents(found->Track, mediaPlayerForMp3);
        },
        [choice, found, entry] {
            TMyMusicSet& set = Module().Set;
            if (found->Folder) {
                set.FolderWalk = found->Walk;
                set.FolderTracks = found->Tracks;
                set.CurrentTrack = found->Track;
                // Like a missing file, a folder without music ends the music.
                if (set.CurrentTrack.isEmpty()) {
                    platform::DebugLog("music", QStringLiteral("folder %1 skipped: it holds no music files (or cannot be "
                                                               "read); the music ends")
                                                    .arg(entry));
                    return;
                }
            }
            // A missing file ends the music: no player starts, so no end event follows.
            if (!found->IsFile) {
                platform::DebugLog("music", QStringLiteral("%1 skipped: the file is missing; the music ends").arg(set.CurrentTrack));
                return;
            }
            // A track left out (the worker said why) gives its turn to the next.
            if (found->Contents.LeftOut) {
                if (++Module().LeftOutInARow >= kMaxTracksLeftOutInARow) {
                    platform::DebugLog("music", QStringLiteral("%1 tracks in a row left out; the music ends")
                                                    .arg(kMaxTracksLeftOutInARow));
                    return;
                }
                ChooseNextEntry(choice);
                return;
            }
            // The player alone holds what was read, and lets it go as the track ends.
            StartTrack(set.CurrentTrack, std::exchange(found->Contents, {}));
        });
}

// Chooses the next entry: the next track of the folder being played, read
// when its turn comes, else the next entry of the list.
void ChooseNextEntry(std::uint64_t choice)
{
    TMyMusicSet& set = Module().Set;
    if (set.FolderTracks.isEmpty() && set.FolderWalk) {
        auto walk = set.FolderWalk;
        auto tracks = std::make_shared<QStringList>();
        auto finished = std::make_shared<bool>(false);
        LookAtFiles(
            choice,
            [walk, tracks, finished] {
                *tracks = walk->NextTracks();
                *finished = walk->Finished();
            },
            [choice, walk, tracks, finished] {
                TMyMusicSet& set = Module().Set;
                set.FolderTracks = *tracks;
                if (*finished && set.FolderWalk == walk)
                    set.FolderWalk.reset();
                // Tracks were found, or the walk has ended.
                ChooseNextEntry(choice);
            });
        return;
    }
    if (!set.FolderTracks.isEmpty())
        set.CurrentTrack = set.FolderTracks.takeFirst();
    else
        SelectNextTrack();
    PlayChosenEntry(choice);
}

}  // namespace

void PlayNextTrack(const QString& fileName)
{
    TMyMusicSet& set = Module().Set;
    const std::uint64_t choice = ++Module().Choice;
    if (fileName.isEmpty()) {
        ChooseNextEntry(choice);
        return;
    }
    set.CurrentTrack = fileName;
    set.FolderTracks.clear();
    set.FolderWalk.reset();
    if (set.Tracks)
        set.Tracks->clear();
    PlayChosenEntry(choice);
}

TMusicFileWork MusicFileWorkAtOnce()
{
    return [](std::function<void()> work, std::function<void()> done) {
        work();
        done();
    };
}

TMusicFileWork MusicFileWorkOnWorker()
{
    return [](std::function<void()> work, std::function<void()> done) {
        QCoreApplication* application = QCoreApplication::instance();
        if (!application) {
            work();
            done();
            return;
        }
        MusicModule& m = Module();
        ScheduleRelease();
        if (!m.Answers)
            m.Answers.emplace(application);
        // One look at a time: the playlist asks again only after an answer,
        // or after replacing its choice, when a look still under way is
        // left to end on its own.
        if (m.Worker)
            m.Worker->Finish(std::chrono::steady_clock::now());
        m.Worker = std::make_unique<platform::TOwnedWorker>(
            QStringLiteral("music folder"), [answers = *m.Answers, work = std::move(work), done = std::move(done)] {
                work();
                answers.Post(done);
            });
    };
}

void SetMusicFileWork(TMusicFileWork fileWork)
{
    LeaveWorker();
    Module().FileWork = std::move(fileWork);
}

void StopMusic()
{
    ++Module().Choice;  // a next track still looked for does not start
    ++Module().ListChoice;  // nor a list still looked up
    StopMpegTrack();
    StopMediaTrack();
    Module().Paused = false;
    Module().Set.CurrentTrack.clear();
}

void ClearPlaylist()
{
    ++Module().Choice;
    ++Module().ListChoice;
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

void TrackEnded(QObject* /*sender*/)
{
    // The ended track lets go of its file while the next one is looked for,
    // which may take long on a share.
    MusicModule& m = Module();
    if (m.MediaPlayer) {
        try {
            m.MediaPlayer->Close();
        } catch (...) {
            LogDropped("cannot close", QStringLiteral("media track"));
        }
    }
    PlayNextTrack(QString());
}

void StartMusic(bool playMusic, const QStringList& musicList, bool randomMusic, bool loopMusic,
                const QStringList& subFolderEntries)
{
    if (!playMusic || musicList.isEmpty())
        return;
    StopMusic();
    SetPlaylist(musicList, randomMusic, loopMusic, subFolderEntries);
    PlayNextTrack(QString());
}

namespace {

// The entries of a saver's list as found: each looked up as listed (a file
// also beside the saver's program and in its sample folder), those found
// nowhere left out, as opening the saver with its lists looked up leaves
// them out.
struct TFoundList {
    QStringList Entries;
    QStringList SubFolderEntries;
};

TFoundList FindListedEntries(const QStringList& listed, const QStringList& subFolderEntries,
                             const settings::TListedFolders& folders)
{
    TFoundList found;
    const QSet<QString> subFolders(subFolderEntries.cbegin(), subFolderEntries.cend());
    for (const QString& entry : listed) {
        const settings::TListedEntry resolved = settings::ResolveListedEntry(entry, folders);
        if (!resolved.IsFound()) {
            platform::DebugLog("music", QStringLiteral("%1 left out: not found").arg(entry));
            continue;
        }
        found.Entries.append(resolved.Path);
        if (resolved.IsExistingFolder() && subFolders.contains(entry))
            found.SubFolderEntries.append(resolved.Path);
    }
    return found;
}

}  // namespace

void StartMusic(const settings::TSaverSetting& settings, const settings::TListedFolders& folders)
{
    SetMediaPlayerForMp3(settings.MediaPlayerMp3);
    if (!settings.PlayMusic || settings.MusicList.isEmpty())
        return;
    StopMusic();
    // Nothing plays while the entries are looked up: an end report of the
    // stopped track finds an empty list.
    SetPlaylist({}, settings.RandomMusic, settings.LoopMusic);
    const std::uint64_t listChoice = Module().ListChoice;
    auto found = std::make_shared<TFoundList>();
    Module().FileWork(
        [found, listed = settings.MusicList, subFolders = settings.MusicSubFolderEntries, folders] {
            *found = FindListedEntries(listed, subFolders, folders);
        },
        [found, listChoice, random = settings.RandomMusic, loop = settings.LoopMusic] {
            if (listChoice != Module().ListChoice)
                return;
            if (found->Entries.isEmpty())
                platform::DebugLog("music", QStringLiteral("no listed music found; the music ends"));
            StartMusic(true, found->Entries, random, loop, found->SubFolderEntries);
        });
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
