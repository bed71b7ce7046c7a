// Playlist sequences with recording stand-ins for both players.
#include "music/memory_stream.h"
#include "music/mpeg_error.h"
#include "music/music_playlist.h"
#include "platform/memory_file.h"
#include "platform/share_file_system.h"
#include "settings/saver.h"
#include "settings/saver_settings.h"
#include "stalling_share.h"
#include "wait_until.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>

#include <gtest/gtest.h>

namespace imagesaver::music {

namespace {

std::vector<std::string> events;

class FakeMpegPlayer : public IMpegTrackPlayer {
public:
    void LoadMPEGLibrary() override
    {
        events.push_back("mpeg:load");
        if (libraryMissing)
            throw TMPEGError("Can't load MPEG library", 0);
        loaded = true;
    }
    void SetStreamName(const QString& name) override
    {
        stream = QFileInfo(name).fileName();
        opened = false;
    }
    void SetStreamBytes(std::shared_ptr<const QByteArray> value) override { bytes = std::move(value); }
    void Open() override
    {
        if (!loaded)
            throw TMPEGError("MPEG library not loaded", 0);
        opened = true;
    }
    void Play() override
    {
        events.push_back("mpeg:play " + stream.toStdString());
        playing = true;
    }
    std::int32_t GetPlayerMode() override { return paused ? 4 : playing ? 3 : (opened ? 2 : 0); }
    void Pause(bool value) override
    {
        events.push_back(value ? "mpeg:pause" : "mpeg:resume");
        paused = value;
    }
    void Stop() override
    {
        events.push_back("mpeg:stop");
        playing = false;
        paused = false;
    }
    void Close() override
    {
        events.push_back("mpeg:close");
        opened = false;
    }
    void SetOnPlayEnd(std::function<void()> handler) override { onEnd = std::move(handler); }
    // The stream played to its end and the position timer noticed it.
    void End()
    {
        playing = false;
        onEnd();
    }

    static inline bool libraryMissing = false;
    std::shared_ptr<const QByteArray> bytes;  // the last track's, as handed over
    bool loaded = false;
    bool opened = false;
    bool playing = false;
    bool paused = false;
    QString stream;
    std::function<void()> onEnd;
};

class FakeMediaPlayer : public IMediaTrackPlayer {
public:
    void Close() override
    {
        if (!file.isEmpty())
            events.push_back("media:close");
        file.clear();
        contents.reset();
    }
    void SetFileName(const QString& name) override { file = QFileInfo(name).fileName(); }
    void SetFileContents(std::shared_ptr<const platform::TMemoryFile> value) override { contents = std::move(value); }
    bool Open() override { return !file.startsWith("bad"); }
    void Play() override
    {
        events.push_back("media:play " + file.toStdString());
        playing = true;
    }
    bool IsPlaying() override { return playing; }
    void Stop() override
    {
        events.push_back("media:stop");
        playing = false;  // the interrupted play still reports, later
    }
    void Pause(bool value) override
    {
        if (value != paused)
            events.push_back(value ? "media:pause" : "media:resume");
        paused = value;
    }
    void SetOnNotify(std::function<void()> handler) override { onNotify = std::move(handler); }
    void End()
    {
        playing = false;
        onNotify();
    }

    bool playing = false;
    bool paused = false;
    QString file;
    std::function<void()> onNotify;
    std::shared_ptr<const platform::TMemoryFile> contents;  // the open track's, as handed over
};

class PlaylistTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        events.clear();
        FakeMpegPlayer::libraryMissing = false;
        SetMediaPlayerForMp3(false);
        mpeg = nullptr;
        media = nullptr;
        TMusicPlayerFactory factory;
        factory.CreateMpegPlayer = [this] {
            events.push_back("mpeg:create");
            auto player = std::make_unique<FakeMpegPlayer>();
            mpeg = player.get();
            return player;
        };
        factory.CreateMediaPlayer = [this] {
            events.push_back("media:create");
            auto player = std::make_unique<FakeMediaPlayer>();
            media = player.get();
            return player;
        };
        SetMusicPlayerFactory(factory);
        // The order of play, without waiting for a worker.
        SetMusicFileWork(MusicFileWorkAtOnce());
        ClearPlaylist();
    }
    void TearDown() override
    {
        SetMusicFileWork(MusicFileWorkOnWorker());
        SetMusicPlayerFactory(DefaultMusicPlayerFactory());
    }

    QStringList Files(const QStringList& names)
    {
        QStringList paths;
        for (const QString& name : names) {
            QDir().mkpath(QFileInfo(dir.filePath(name)).path());
            QFile file(dir.filePath(name));
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            paths << file.fileName();
        }
        return paths;
    }
    // Ends whichever track plays now, as its player would.
    void EndTrack()
    {
        if (mpeg && mpeg->playing)
            mpeg->End();
        else if (media && media->playing)
            media->End();
        else
            ADD_FAILURE() << "nothing is playing";
    }
    bool AnythingPlays() const { return (mpeg && mpeg->playing) || (media && media->playing); }
    // Waits for the music's worker, whose answers the event loop hands over.
    static bool WaitForAnswer(const std::function<bool()>& condition)
    {
        return test_support::WaitUntil(
            [&] {
                QCoreApplication::processEvents();
                return condition();
            },
            test_support::kPatientMs, 10);
    }
    // The played track names, in order.
    std::vector<std::string> Played() const
    {
        std::vector<std::string> played;
        for (const std::string& e : events) {
            const auto at = e.find(":play ");
            if (at != std::string::npos)
                played.push_back(e.substr(at + 6));
        }
        return played;
    }

    QTemporaryDir dir;
    FakeMpegPlayer* mpeg = nullptr;
    FakeMediaPlayer* media = nullptr;
};

TEST_F(PlaylistTest, ListOrderPlaysEachTrackOnceOrLoops)
{
    const QStringList list = Files({"a.mp3", "b.wav", "c.mp3"});
    StartMusic(true, list, false, false);
    for (int i = 0; i < 3; ++i)
        EndTrack();
    EXPECT_EQ(Played(), (std::vector<std::string>{"a.mp3", "b.wav", "c.mp3"}));
    EXPECT_FALSE(AnythingPlays());
    EXPECT_EQ(MusicSet().TrackIndex, -1);
    EXPECT_TRUE(MusicSet().CurrentTrack.isEmpty());

    events.clear();
    StartMusic(true, list, false, true);
    for (int i = 0; i < 4; ++i)
        EndTrack();
    EXPECT_EQ(Played(), (std::vector<std::string>{"a.mp3", "b.wav", "c.mp3", "a.mp3", "b.wav"}));
    EXPECT_TRUE(AnythingPlays());
}

TEST_F(PlaylistTest, EachPlayerIsCreatedOnFirstUseOnly)
{
    StartMusic(true, Files({"a.wav", "b.mp3", "c.mp3", "d.wav"}), false, true);
    for (int i = 0; i < 7; ++i)
        EndTrack();
    EXPECT_EQ(std::count(events.begin(), events.end(), "media:create"), 1);
    EXPECT_EQ(std::count(events.begin(), events.end(), "mpeg:create"), 1);
    EXPECT_EQ(std::count(events.begin(), events.end(), "mpeg:load"), 1);
    EXPECT_EQ(events[0], "media:create");
}

TEST_F(PlaylistTest, RandomOrderWithoutLoopMakesExactlyCountDraws)
{
    const QStringList list = Files({"a.wav", "b.wav", "c.wav"});
    for (int round = 0; round < 20; ++round) {
        events.clear();
        StartMusic(true, list, true, false);
        std::vector<int> counts;
        while (AnythingPlays()) {
            counts.push_back(MusicSet().PlayCount);
            EndTrack();
        }
        EXPECT_EQ(counts, (std::vector<int>{0, 1, 2}));
        EXPECT_EQ(MusicSet().PlayCount, -1);
        EXPECT_EQ(MusicSet().TrackIndex, -1);
    }
}

TEST_F(PlaylistTest, RandomOrderWithLoopDrawsWithoutEndAndReachesEveryTrack)
{
    StartMusic(true, Files({"a.wav", "b.wav", "c.wav"}), true, true);
    for (int i = 0; i < 200; ++i)
        EndTrack();
    const auto played = Played();
    EXPECT_EQ(played.size(), 201u);
    for (const char* name : {"a.wav", "b.wav", "c.wav"})
        EXPECT_GT(std::count(played.begin(), played.end(), name), 20) << name;
}

TEST_F(PlaylistTest, OneTrackLoopsAgainAndAgain)
{
    StartMusic(true, Files({"only.mp3"}), false, true);
    for (int i = 0; i < 4; ++i)
        EndTrack();
    EXPECT_EQ(Played(), std::vector<std::string>(5, "only.mp3"));
}

TEST_F(PlaylistTest, StartMusicWithMusicOffOrNoListLeavesPlayingMusicAlone)
{
    const QStringList list = Files({"a.wav", "b.wav"});
    StartMusic(true, list, false, false);
    events.clear();
    StartMusic(false, list, false, false);
    StartMusic(true, {}, false, false);
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(media->playing);
    EXPECT_EQ(MusicSet().TrackIndex, 0);
}

TEST_F(PlaylistTest, StartMusicReadsTheSettings)
{
    const QStringList list = Files({"a.wav", "b.wav"});
    settings::TSaverSetting settings;
    settings.PlayMusic = true;
    settings.MusicList = list;
    settings.RandomMusic = false;
    settings.LoopMusic = false;
    StartMusic(settings);
    EndTrack();
    EndTrack();
    EXPECT_EQ(Played(), (std::vector<std::string>{"a.wav", "b.wav"}));
    EXPECT_FALSE(AnythingPlays());

    // The settings also say which player takes MP3 files.
    events.clear();
    settings.MusicList = Files({"x.mp3"});
    settings.MediaPlayerMp3 = true;
    StartMusic(settings);
    EXPECT_EQ(events, (std::vector<std::string>{"media:play x.mp3"}));
}

TEST_F(PlaylistTest, ExtensionChoosesThePlayer)
{
    const struct {
        const char* file;
        bool mediaForMp3;
        bool mpeg;
    } cases[] = {
        {"/m/song.mp3", false, true},   {"/m/SONG.Mp3", false, true},  {"/m/song.wav", false, false},
        {"/m/song.mid", false, false},  {"/m/song.mp2", false, false}, {"/m/song.mp3", true, false},
        {"/m/x.mp3/song", false, false}, {"C:\\m.mp3\\song", false, false}, {"/m/song.ogg.mp3", false, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsMpegTrack(c.file, c.mediaForMp3), c.mpeg) << c.file << " " << c.mediaForMp3;

    const QStringList files = Files({"x.mp3"});
    SetMediaPlayerForMp3(true);
    PlayNextTrack(files[0]);
    SetMediaPlayerForMp3(false);
    PlayNextTrack(files[0]);
    EXPECT_EQ(events, (std::vector<std::string>{"media:create", "media:play x.mp3", "mpeg:create", "mpeg:load",
                                                "mpeg:play x.mp3"}));
}

TEST_F(PlaylistTest, AMissingFileEndsTheMusic)
{
    const QStringList list = Files({"a.wav", "b.wav", "c.wav"});
    QFile::remove(list[1]);
    StartMusic(true, list, false, true);
    EndTrack();
    EXPECT_EQ(Played(), std::vector<std::string>{"a.wav"});
    EXPECT_FALSE(AnythingPlays());
    EXPECT_EQ(MusicSet().TrackIndex, 1);  // not skipped
}

// The show's pause holds whichever track plays and plays on from there; a
// track that follows as the pause comes starts held; the show's end stops
// a held MPEG track like a playing one.
TEST_F(PlaylistTest, PauseHoldsTheTrackThatPlays)
{
    const QStringList list = Files({"a.mp3", "b.wav", "c.mp3"});
    StartMusic(true, list, false, false);
    PauseMusic(true);
    PauseMusic(true);
    PauseMusic(false);
    EXPECT_EQ(events, (std::vector<std::string>{"mpeg:create", "mpeg:load", "mpeg:play a.mp3", "mpeg:pause",
                                                "mpeg:resume"}));
    events.clear();
    PauseMusic(true);
    mpeg->playing = false;  // a.mp3 had ended as the pause came
    mpeg->paused = false;
    mpeg->End();
    ASSERT_TRUE(media);
    EXPECT_TRUE(media->paused) << "b.wav starts held";
    PauseMusic(false);
    EXPECT_FALSE(media->paused);
    EndTrack();
    PauseMusic(true);
    events.clear();
    StopMusic();
    EXPECT_EQ(events, (std::vector<std::string>{"mpeg:stop", "mpeg:close"}));
}

TEST_F(PlaylistTest, TrackThatCannotBeOpenedEndsTheMusic)
{
    StartMusic(true, Files({"a.wav", "bad.wav", "c.wav"}), false, true);
    EndTrack();
    EXPECT_EQ(Played(), std::vector<std::string>{"a.wav"});
    EXPECT_FALSE(AnythingPlays());
}

TEST_F(PlaylistTest, MissingDecoderLibraryEndsTheMusicAndIsNotRetried)
{
    FakeMpegPlayer::libraryMissing = true;
    const QStringList list = Files({"a.wav", "b.mp3", "c.wav"});
    StartMusic(true, list, false, false);
    EndTrack();
    EXPECT_EQ(Played(), std::vector<std::string>{"a.wav"});
    EXPECT_FALSE(AnythingPlays());

    events.clear();
    PlayNextTrack(list[1]);
    EXPECT_TRUE(events.empty());  // no second load, and Open fails quietly
}

TEST_F(PlaylistTest, CloseDuringAMediaTrackStopsItAndTheLateReportPlaysNothing)
{
    StartMusic(true, Files({"a.wav", "b.wav"}), false, true);
    events.clear();
    CloseMusic();
    EXPECT_EQ(events, (std::vector<std::string>{"media:stop", "media:close"}));
    media->onNotify();  // the interrupted play reports after the stop
    EXPECT_EQ(Played(), std::vector<std::string>{});
    EXPECT_TRUE(MusicSet().CurrentTrack.isEmpty());
}

TEST_F(PlaylistTest, StopMusicStopsOnlyAPlayingMpegStream)
{
    const QStringList list = Files({"a.mp3"});
    StartMusic(true, list, false, false);
    events.clear();
    StopMusic();
    EXPECT_EQ(events, (std::vector<std::string>{"mpeg:stop", "mpeg:close"}));
    EXPECT_EQ(MusicSet().TrackIndex, 0);  // the list keeps its place

    PlayNextTrack(list[0]);
    mpeg->End();  // ended: the stream stays open, nothing to stop
    events.clear();
    StopMusic();
    EXPECT_TRUE(events.empty());
}

TEST_F(PlaylistTest, NamedFilePlaysOnceAndEmptiesThePlaylist)
{
    const QStringList list = Files({"a.wav", "b.wav", "named.mp3"});
    SetPlaylist(list.mid(0, 2), false, true);
    PlayNextTrack(list[2]);
    EXPECT_EQ(MusicSet().CurrentTrack, list[2]);
    ASSERT_TRUE(MusicSet().Tracks.has_value());
    EXPECT_TRUE(MusicSet().Tracks->isEmpty());
    EndTrack();
    EXPECT_EQ(Played(), std::vector<std::string>{"named.mp3"});
    EXPECT_FALSE(AnythingPlays());
}

TEST_F(PlaylistTest, ChoosingAfterTheEndStartsOver)
{
    SetPlaylist({"/m/a", "/m/b"}, false, false);
    std::vector<std::string> chosen;
    for (int i = 0; i < 5; ++i) {
        SelectNextTrack();
        chosen.push_back(QFileInfo(MusicSet().CurrentTrack).fileName().toStdString());
    }
    EXPECT_EQ(chosen, (std::vector<std::string>{"a", "b", "", "a", "b"}));
}

}  // namespace

namespace {

// A listed folder plays its music files in name order when its turn comes,
// then the list goes on; other files and subfolders are passed over.
TEST_F(PlaylistTest, FolderEntryPlaysItsMusicFilesInNameOrder)
{
    ASSERT_TRUE(QDir(dir.path()).mkpath("album/sub.mp3"));
    ASSERT_TRUE(QDir(dir.path()).mkpath("empty"));
    Files({"album/c.ogg", "album/a.MP3", "album/B.wav", "album/cover.jpg", "album/notes"});
    const QString album = dir.filePath("album");
    const QStringList around = Files({"x.wav", "y.mp3"});
    struct Case {
        QStringList List;
        bool Random, Loop;
        int Ends;
        std::vector<std::string> Played;
        bool StillPlays;
    };
    const Case cases[] = {
        {{around[0], album + "/", around[1]}, false, false, 5, {"x.wav", "a.MP3", "B.wav", "c.ogg", "y.mp3"}, false},
        {{album}, false, true, 3, {"a.MP3", "B.wav", "c.ogg", "a.MP3"}, true},  // no final separator; looped
        {{album + "/"}, true, false, 3, {"a.MP3", "B.wav", "c.ogg"}, false},    // one draw plays the folder
        {{dir.filePath("empty/"), around[0]}, false, true, 0, {}, false},       // no music: the music ends
    };
    for (const Case& c : cases) {
        events.clear();
        StartMusic(true, c.List, c.Random, c.Loop);
        for (int i = 0; i < c.Ends; ++i)
            EndTrack();
        EXPECT_EQ(Played(), c.Played) << c.List.join(' ').toStdString();
        EXPECT_EQ(AnythingPlays(), c.StillPlays) << c.List.join(' ').toStdString();
    }

    // The show closing in the middle of a folder: the late end report of the
    // stopped track plays nothing more of it.
    events.clear();
    StartMusic(true, {album + "/"}, false, false);
    CloseMusic();
    ASSERT_NE(mpeg, nullptr);
    mpeg->onEnd();
    EXPECT_EQ(Played(), std::vector<std::string>{"a.MP3"});
    EXPECT_TRUE(MusicSet().FolderTracks.isEmpty());
}

// A folder that takes in its sub-folders plays a library album by album,
// reading each folder when its turn comes; looped, it starts over at the top.
// The same folder without the choice plays only what lies at its top.
TEST_F(PlaylistTest, FolderWithSubFoldersPlaysEveryAlbum)
{
    Files({"lib/top.wav", "lib/Artist/One/1.mp3", "lib/Artist/One/2.mp3", "lib/Artist/Two/3.wav", "lib/Other/4.ogg"});
    const QString library = dir.filePath("lib/");
    StartMusic(true, {library}, false, true, {library});
    for (int i = 0; i < 5; ++i)
        EndTrack();
    EXPECT_EQ(Played(), (std::vector<std::string>{"top.wav", "1.mp3", "2.mp3", "3.wav", "4.ogg", "top.wav"}));

    events.clear();
    StartMusic(true, {library}, false, false, {});
    EndTrack();
    EXPECT_EQ(Played(), std::vector<std::string>{"top.wav"});
    EXPECT_FALSE(AnythingPlays());
}

// The playlist looks at its folders and files on the music's own worker: a
// folder on a share that stopped answering holds up nothing on the main
// thread, and an answer that comes after the music stopped starts nothing.
TEST_F(PlaylistTest, MusicOnAStalledShareHoldsUpNothing)
{
    SetMusicFileWork(MusicFileWorkOnWorker());
    const QStringList list = Files({"lib/Album/1.wav", "lib/Album/2.mp3", "x.wav"});
    const QString library = dir.filePath("lib/");
    StartMusic(true, {library, list[2]}, false, false, {library});
    ASSERT_TRUE(WaitForAnswer([&] { return AnythingPlays(); }));
    EndTrack();
    ASSERT_TRUE(WaitForAnswer([&] { return Played().size() == 2; }));
    EndTrack();
    ASSERT_TRUE(WaitForAnswer([&] { return Played().size() == 3; }));
    EXPECT_EQ(Played(), (std::vector<std::string>{"1.wav", "2.mp3", "x.wav"}));

    test::TStallingShare share("/stalled-share/");
    for (const QString& entry : {QStringLiteral("/stalled-share/Music/"), QStringLiteral("/stalled-share/a.mp3")}) {
        events.clear();
        StartMusic(true, {entry}, false, false, {entry});
        EXPECT_FALSE(share.CreatorLooked()) << entry.toStdString();
        EXPECT_TRUE(test_support::WaitUntil([&] { return share.Waiting() >= 1; }, test_support::kPatientMs)) << entry.toStdString();
        CloseMusic();
    }
    share.Release();
    QCoreApplication::processEvents();
    EXPECT_TRUE(WaitForAnswer([&] { return share.Waiting() == 0; }));
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(Played(), std::vector<std::string>{});
}

// A saver whose music and sibling lists lie on a share that stopped
// answering opens and starts its music without the main thread looking at
// the share: the music's entries are looked up as listed on the music's
// worker, which the share holds up; once it answers, what it lacks is left
// out and the rest plays, a file listed by its name found beside the saver's
// program and a folder with its sub-folders. The sibling lists stay as listed.
TEST_F(PlaylistTest, SaverMusicOnAStalledShareIsLookedUpOnTheWorker)
{
    SetMusicFileWork(MusicFileWorkOnWorker());
    Files({"bin/beside.wav", "lib/Album/1.mp3"});
    QFile track(dir.filePath("lib/Album/1.mp3"));
    ASSERT_TRUE(track.open(QIODevice::WriteOnly));
    track.write("frames");
    track.close();
    const QString library = dir.filePath("lib/");
    QFile settingsFile(dir.filePath("bin/Holidays.002"));
    ASSERT_TRUE(settingsFile.open(QIODevice::WriteOnly));
    settingsFile.write(QStringLiteral("[Music]\r\n/stalled-share/a.mp3=1\r\n/stalled-share/Music\\=1\r\nbeside.wav=1\r\n"
                                      "%1=1\r\n[Folder Options]\r\n%1=subfolders\r\n/stalled-share/Music\\=subfolders\r\n"
                                      "[Flash]\r\n/stalled-share/f.swf=1\r\n[Video]\r\n/stalled-share/v.avi=1\r\n"
                                      "[Web]\r\n/stalled-share/Links\\=1\r\n")
                           .arg(library)
                           .toUtf8());
    settingsFile.close();

    test::TStallingShare share("/stalled-share/");
    const settings::TSaverOpening opening =
        settings::OpenSaver(dir.filePath("bin/Holidays"), settings::TPictureListing::InBackground());
    ASSERT_TRUE(opening.Saver);
    const settings::TSaverSetting& record = opening.Saver->Record;
    StartMusic(record, opening.Saver->ListedFolders());
    EXPECT_FALSE(share.CreatorLooked());
    EXPECT_TRUE(test_support::WaitUntil([&] { return share.Waiting() >= 1; }, test_support::kPatientMs));
    EXPECT_FALSE(AnythingPlays());
    EXPECT_EQ(record.FlashList, QStringList{QStringLiteral("/stalled-share/f.swf")});
    EXPECT_EQ(record.VideoList, QStringList{QStringLiteral("/stalled-share/v.avi")});
    EXPECT_EQ(record.WebList, QStringList{QStringLiteral("/stalled-share/Links\\")});

    share.Release();
    ASSERT_TRUE(WaitForAnswer([&] { return AnythingPlays(); }));
    EndTrack();
    ASSERT_TRUE(WaitForAnswer([&] { return Played().size() == 2; }));
    EXPECT_EQ(Played(), (std::vector<std::string>{"beside.wav", "1.mp3"}));
    // The MPEG track was read on the worker and handed over: the player
    // opens nothing on the main thread.
    ASSERT_TRUE(mpeg && mpeg->bytes);
    EXPECT_EQ(*mpeg->bytes, QByteArray("frames"));
    EXPECT_FALSE(share.CreatorLooked());
    CloseMusic();
}

// WAV, Ogg and FLAC tracks on a share that stopped answering start without
// the main thread touching the share: once the share answers, the music's
// worker reads each into a file in memory, which the media player opens in
// the track's place. A track lets go of that file as it ends, and the music's
// end lets go of the last one.
TEST_F(PlaylistTest, TracksOnAStalledSharePlayFromFilesInMemory)
{
    SetMusicFileWork(MusicFileWorkOnWorker());
    const QStringList names{"1.wav", "2.ogg", "3.flac"};
    std::vector<QByteArray> originals;
    QStringList listed;
    QDir().mkpath(dir.filePath("share"));
    for (const QString& name : names) {
        QFile source(QStringLiteral(IMAGESAVER_TEST_DATA "/music/tone.") + name.section(QLatin1Char('.'), 1));
        ASSERT_TRUE(source.open(QIODevice::ReadOnly));
        originals.push_back(source.readAll());
        QFile copy(dir.filePath("share/" + name));
        ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
        copy.write(originals.back());
        listed << QStringLiteral("/stalled-share/") + name;
    }

    test::TStallingShare share("/stalled-share/", dir.filePath("share").toStdString());
    StartMusic(true, listed, false, false);
    EXPECT_TRUE(test_support::WaitUntil([&] { return share.Waiting() >= 1; }, test_support::kPatientMs));
    EXPECT_FALSE(AnythingPlays());
    share.Release();
    std::weak_ptr<const platform::TMemoryFile> previous;
    for (std::size_t i = 0; i < originals.size(); ++i) {
        ASSERT_TRUE(WaitForAnswer([&] { return Played().size() == i + 1; })) << i;
        ASSERT_TRUE(media && media->contents);
        QFile inMemory(media->contents->Path());
        ASSERT_TRUE(inMemory.open(QIODevice::ReadOnly));
        EXPECT_EQ(inMemory.readAll(), originals[i]) << i;
        EXPECT_TRUE(previous.expired()) << i;
        previous = media->contents;
        if (i + 1 < originals.size())
            EndTrack();
    }
    EXPECT_EQ(Played(), (std::vector<std::string>{"1.wav", "2.ogg", "3.flac"}));
    PauseMusic(true);
    CloseMusic();
    EXPECT_TRUE(previous.expired());
    EXPECT_FALSE(share.CreatorLooked());
}

constexpr qint64 kMiB = 1024 * 1024;

// A file of `size` bytes that starts with `head` and holds zeros after it
// (a hole: it costs the disk nothing), such as a long silent WAV.
QByteArray LargeFile(const QString& path, const QByteArray& head, qint64 size)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(head);
    EXPECT_TRUE(file.resize(size));
    return head;
}

QByteArray WavHead(qint64 size)
{
    QFile tone(QStringLiteral(IMAGESAVER_TEST_DATA "/music/tone.wav"));
    EXPECT_TRUE(tone.open(QIODevice::ReadOnly));
    QByteArray head = tone.read(44);
    const auto put = [&](int at, quint32 value) {
        for (int i = 0; i < 4; ++i)
            head[at + i] = static_cast<char>((value >> (8 * i)) & 0xff);
    };
    put(4, static_cast<quint32>(size - 8));
    put(40, static_cast<quint32>(size - 44));
    return head;
}

// Tracks larger than any held from a local disk, on a share that stopped
// answering: once it answers, the music's worker reads each into memory (a
// WAV into a file in memory, an MP3 into bytes), so the main thread never
// opens them by their names; one too large even for that is left out and
// the next plays.
TEST_F(PlaylistTest, LargeTracksOnAStalledSharePlayFromMemoryOrAreLeftOut)
{
    constexpr qint64 kWavSize = 70 * kMiB;
    constexpr qint64 kMp3Size = 65 * kMiB;
    if (ShareTrackByteLimit(platform::AvailableMemoryBytes()) < kWavSize)
        GTEST_SKIP() << "too little memory available for a 70 MiB track on a share";
    SetMusicFileWork(MusicFileWorkOnWorker());
    QDir().mkpath(dir.filePath("share"));
    LargeFile(dir.filePath("share/1-huge.wav"), WavHead(kMaxShareTrackBytesInMemory + kMiB),
              kMaxShareTrackBytesInMemory + kMiB);
    const QByteArray wavHead = LargeFile(dir.filePath("share/2-long.wav"), WavHead(kWavSize), kWavSize);
    const QByteArray mp3Head = LargeFile(dir.filePath("share/3-mix.mp3"), QByteArray("ID3\x04\0\0\0\0\0\0", 10), kMp3Size);

    test::TStallingShare share("/stalled-share/", dir.filePath("share").toStdString());
    StartMusic(true, {"/stalled-share/1-huge.wav", "/stalled-share/2-long.wav", "/stalled-share/3-mix.mp3"}, false,
               false);
    EXPECT_TRUE(test_support::WaitUntil([&] { return share.Waiting() >= 1; }, test_support::kPatientMs));
    share.Release();

    ASSERT_TRUE(WaitForAnswer([&] { return Played().size() == 1; }));
    EXPECT_EQ(Played(), std::vector<std::string>{"2-long.wav"});
    ASSERT_TRUE(media && media->contents);
    QFile inMemory(media->contents->Path());
    ASSERT_TRUE(inMemory.open(QIODevice::ReadOnly));
    EXPECT_EQ(inMemory.size(), kWavSize);
    EXPECT_EQ(inMemory.read(wavHead.size()), wavHead);
    EndTrack();

    ASSERT_TRUE(WaitForAnswer([&] { return Played().size() == 2; }));
    EXPECT_EQ(Played().back(), "3-mix.mp3");
    ASSERT_TRUE(mpeg && mpeg->bytes);
    EXPECT_EQ(mpeg->bytes->size(), kMp3Size);
    EXPECT_TRUE(mpeg->bytes->startsWith(mp3Head));
    CloseMusic();
    EXPECT_FALSE(share.CreatorLooked());
}

// A large track on a local disk is not held in memory: the player opens it
// by its name.
TEST_F(PlaylistTest, LargeLocalTrackIsOpenedByItsName)
{
    const QString track = dir.filePath("long.wav");
    LargeFile(track, WavHead(70 * kMiB), 70 * kMiB);
    StartMusic(true, {track}, false, false);
    EXPECT_EQ(Played(), std::vector<std::string>{"long.wav"});
    ASSERT_TRUE(media);
    EXPECT_EQ(media->contents, nullptr);
}

// What a track on a share may take in memory.
TEST(ShareTrackByteLimitTest, QuarterOfTheAvailableMemoryBetweenTheBounds)
{
    const struct {
        std::optional<std::int64_t> available;
        std::int64_t limit;
    } cases[] = {
        {std::nullopt, kMaxShareTrackBytesInMemory},
        {16 * 1024 * kMiB, kMaxShareTrackBytesInMemory},
        {1024 * kMiB, 256 * kMiB},
        {100 * kMiB, kMaxTrackBytesInMemory},
        {0, kMaxTrackBytesInMemory},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShareTrackByteLimit(c.available), c.limit) << (c.available ? *c.available : -1);
}

}  // namespace

}  // namespace imagesaver::music
