// The media player adapter over QMediaPlayer: opening, the single notify per
// play, and stopping. Without a sound server the backend plays into a sink
// that still keeps real time. Opening and playing are plain calls: the file
// loads in the background, and nothing queued runs inside them.
#include "music/media_track_player.h"

#include <QTest>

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

}  // namespace

}  // namespace imagesaver::music
