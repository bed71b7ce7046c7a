// The media player adapter over QMediaPlayer: opening, the single notify per
// play, and stopping. Without a sound server the backend plays into a sink
// that still keeps real time.
#include "music/media_track_player.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

const QString kWav = QStringLiteral(IMAGESAVER_TEST_DATA "/music/tone.wav");

TEST(MediaTrackPlayer, FilesThatCannotBePlayedFailToOpen)
{
    TMediaTrackPlayer player;
    for (const char* name : {"broken.wav", "broken.mp3", "missing.wav", ""}) {
        player.SetFileName(name[0] ? QStringLiteral(IMAGESAVER_TEST_DATA "/music/") + name : QString());
        EXPECT_FALSE(player.Open()) << name;
        EXPECT_FALSE(player.IsPlaying());
    }
    player.Close();  // nothing open: nothing happens
}

TEST(MediaTrackPlayer, PlayReturnsAtOnceAndNotifiesOnceAtTheEnd)
{
    TMediaTrackPlayer player;
    int notifies = 0;
    player.SetOnNotify([&] { ++notifies; });
    player.SetFileName(kWav);
    ASSERT_TRUE(player.Open());
    player.Play();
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
    for (bool close : {false, true}) {
        notifies = 0;
        ASSERT_TRUE(player.Open());
        player.Play();
        EXPECT_TRUE(player.IsPlaying());
        player.Stop();
        EXPECT_FALSE(player.IsPlaying());
        if (close)
            player.Close();
        EXPECT_EQ(notifies, 0);  // never from inside the stop
        QTest::qWait(600);       // longer than the file
        EXPECT_EQ(notifies, close ? 0 : 1);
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
