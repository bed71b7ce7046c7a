// The media player adapter over QMediaPlayer: opening, the single notify per
// play, and stopping. Without a sound server the backend plays into a sink
// that still keeps real time. Opening and playing are plain calls: the file
// loads in the background, and nothing queued runs inside them.
#include "music/media_track_player.h"
#include "platform/memory_file.h"

#include <QAudioOutput>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QTest>
#include <QUrl>

#include <cstring>

#include <unistd.h>

#include <gtest/gtest.h>

namespace imagesaver::music {

namespace {

const QString kWav = QStringLiteral(IMAGESAVER_TEST_DATA "/music/tone.wav");

TEST(MediaTrackPlayer, FilesThatCannotBePlayedPlayNothingAndReportNothing)
{
    TMediaTrackPlayer player;
    int notifies = 0;
    player.SetOnNotify([&] { ++notifies; });
    for (const char* name : {"missing.wav", ""}) {
        player.SetFileName(name[0] ? QStringLiteral(IMAGESAVER_TEST_DATA "/music/") + name : QString());
        EXPECT_FALSE(player.Open()) << name;
        EXPECT_FALSE(player.IsPlaying());
    }
    // Found out while loading: the play never starts.
    for (const char* name : {"broken.wav", "broken.mp3"}) {
        player.Close();
        player.SetFileName(QStringLiteral(IMAGESAVER_TEST_DATA "/music/") + name);
        if (player.Open())
            player.Play();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !player.IsPlaying(); }, 30000)) << name;
    }
    QTest::qWait(200);
    EXPECT_EQ(notifies, 0);
    player.Close();

    // A good file afterwards plays.
    player.SetFileName(kWav);
    ASSERT_TRUE(player.Open());
    player.Play();
    EXPECT_TRUE(QTest::qWaitFor([&] { return notifies == 1; }, 30000));
}

TEST(MediaTrackPlayer, PlayReturnsAtOnceAndNotifiesOnceAtTheEnd)
{
    TMediaTrackPlayer player;
    int notifies = 0;
    player.SetOnNotify([&] { ++notifies; });
    player.SetFileName(kWav);
    // A quit queued before the music starts (a signal ending the show) must
    // reach the main loop, not a loop of the player's.
    bool ranInside = false;
    QMetaObject::invokeMethod(qApp, [&] { ranInside = true; }, Qt::QueuedConnection);
    ASSERT_TRUE(player.Open());
    player.Play();
    EXPECT_FALSE(ranInside);
    EXPECT_TRUE(player.IsPlaying());
    EXPECT_EQ(notifies, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return notifies > 0; }, 30000));
    QTest::qWait(100);
    EXPECT_EQ(notifies, 1);
    EXPECT_FALSE(player.IsPlaying());

    // The same file again after close and open.
    player.Close();
    ASSERT_TRUE(player.Open());
    player.Play();
    ASSERT_TRUE(QTest::qWaitFor([&] { return notifies > 1; }, 30000));
    EXPECT_EQ(notifies, 2);
}

TEST(MediaTrackPlayer, StoppedPlayNotifiesLaterAndOnceUnlessClosed)
{
    TMediaTrackPlayer player;
    int notifies = 0;
    player.SetOnNotify([&] { ++notifies; });
    player.SetFileName(kWav);
    // Stopped while the file still loads, and (most likely) once it plays.
    for (bool loadFirst : {false, true}) {
        for (bool close : {false, true}) {
            SCOPED_TRACE(testing::Message() << "load first " << loadFirst << ", close " << close);
            notifies = 0;
            ASSERT_TRUE(player.Open());
            if (loadFirst)
                QTest::qWait(1000);
            player.Play();
            EXPECT_TRUE(player.IsPlaying());
            player.Stop();
            EXPECT_FALSE(player.IsPlaying());
            if (close)
                player.Close();
            EXPECT_EQ(notifies, 0);  // never from inside the stop
            QTest::qWait(600);       // longer than the file
            EXPECT_EQ(notifies, close ? 0 : 1);
            EXPECT_FALSE(player.IsPlaying());  // a stopped load does not start later
            player.Close();
        }
    }
}

TEST(MediaTrackPlayer, PlaySupersededByANewPlayReportsOnlyTheNewOne)
{
    TMediaTrackPlayer player;
    int notifies = 0;
    player.SetOnNotify([&] { ++notifies; });
    player.SetFileName(kWav);
    ASSERT_TRUE(player.Open());
    player.Play();
    player.Stop();
    player.Close();
    ASSERT_TRUE(player.Open());
    player.Play();
    ASSERT_TRUE(QTest::qWaitFor([&] { return notifies > 0; }, 30000));
    QTest::qWait(100);
    EXPECT_EQ(notifies, 1);
}

// How many descriptors of this process name a track's file in memory.
int OpenTrackFiles()
{
    int count = 0;
    for (const QString& fd : QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        char target[256] = {};
        const QByteArray link = QFile::encodeName(QStringLiteral("/proc/self/fd/") + fd);
        if (::readlink(link.constData(), target, sizeof target - 1) > 0 && std::strstr(target, "memfd:imagesaver-track"))
            ++count;
    }
    return count;
}

// The backend's length of a file it opens by `path`; -1 when it cannot.
qint64 BackendDuration(const QString& path)
{
    QMediaPlayer player;
    QAudioOutput output;
    player.setAudioOutput(&output);
    player.setSource(QUrl::fromLocalFile(path));
    if (!QTest::qWaitFor([&] { return player.mediaStatus() == QMediaPlayer::LoadedMedia || player.error(); }, 30000)
        || player.error())
        return -1;
    return QTest::qWaitFor([&] { return player.duration() > 0; }, 30000) ? player.duration() : -1;
}

// A track read into a file in memory plays from there as from its own file:
// the backend knows WAV, Ogg and FLAC by their bytes, with no name to go by,
// finds the same length, and the player plays it to its end without its
// file (the name given names nothing). Closing the player closes every
// descriptor of the file in memory, the backend's own too.
TEST(MediaTrackPlayer, TrackInAFileInMemoryPlaysAsFromItsOwnFile)
{
    for (const char* name : {"tone.wav", "tone.ogg", "tone.flac"}) {
        SCOPED_TRACE(name);
        const QString original = QStringLiteral(IMAGESAVER_TEST_DATA "/music/") + QLatin1String(name);
        QFile source(original);
        ASSERT_TRUE(source.open(QIODevice::ReadOnly));
        const QByteArray bytes = source.readAll();
        std::shared_ptr<platform::TMemoryFile> contents = platform::TMemoryFile::Create(QStringLiteral("imagesaver-track"));
        ASSERT_TRUE(contents && contents->InMemory());
        ASSERT_TRUE(contents->Append(bytes.constData(), bytes.size()) && contents->Finish());

        const qint64 duration = BackendDuration(original);
        EXPECT_GT(duration, 200);
        EXPECT_EQ(BackendDuration(contents->Path()), duration);

        TMediaTrackPlayer player;
        int notifies = 0;
        player.SetOnNotify([&] { ++notifies; });
        player.SetFileName(QStringLiteral("/nowhere/") + QLatin1String(name));
        player.SetFileContents(std::move(contents));
        ASSERT_TRUE(player.Open());
        player.Play();
        ASSERT_TRUE(QTest::qWaitFor([&] { return notifies > 0; }, 30000));
        EXPECT_EQ(notifies, 1);
        EXPECT_GE(OpenTrackFiles(), 1);
        player.Close();
        EXPECT_TRUE(QTest::qWaitFor([&] { return OpenTrackFiles() == 0; }, 30000));
        // Its contents let go, the track cannot be opened again by its name.
        EXPECT_FALSE(player.Open());
    }
}

}  // namespace

}  // namespace imagesaver::music
