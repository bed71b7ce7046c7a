#include "music/media_track_player.h"

#include "platform/debug_log.h"

#include <QAudioOutput>
#include <QEventLoop>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

TMediaTrackPlayer::TMediaTrackPlayer(QObject* parent)
    : QObject(parent), Player(new QMediaPlayer(this)), Output(new QAudioOutput(this))
{
    Player->setAudioOutput(Output);
    connect(Player, &QMediaPlayer::playbackStateChanged, this, [this](QMediaPlayer::PlaybackState state) {
        if (state == QMediaPlayer::StoppedState)
            PlayFinished();
    });
    connect(Player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error, const QString& text) {
        DebugLog("music", QStringLiteral("media player: %1 (%2)").arg(text, FileName));
        PlayFinished();
    });
}

TMediaTrackPlayer::~TMediaTrackPlayer()
{
    OnNotify = nullptr;
    Player->stop();
}

void TMediaTrackPlayer::PlayFinished()
{
    if (!PlayPending)
        return;
    PlayPending = false;
    // Delivered later from the event loop, as the platform's notification
    // would be, never from inside the call that stopped the play. A report
    // that arrives after the player was closed, opened or started again
    // belongs to a play nobody waits for any more and is dropped: it would
    // otherwise advance a playlist that has moved on (Open runs the event
    // loop, so it could even arrive in the middle of starting the next track).
    const unsigned long long number = PlayNumber;
    QMetaObject::invokeMethod(
        this,
        [this, number] {
            if (number == PlayNumber && OnNotify)
                OnNotify();
        },
        Qt::QueuedConnection);
}

void TMediaTrackPlayer::Close()
{
    ++PlayNumber;
    if (Player->source().isEmpty())
        return;
    Player->stop();
    Player->setSource(QUrl());
}

bool TMediaTrackPlayer::Open()
{
    ++PlayNumber;
    const QFileInfo info(FileName);
    if (!info.isFile() || !info.isReadable())
        return false;
    Player->setSource(QUrl::fromLocalFile(info.absoluteFilePath()));

    QEventLoop loop;
    QTimer timeout;
    timeout.setSingleShot(true);
    auto settled = [this] {
        const auto status = Player->mediaStatus();
        return status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia
               || status == QMediaPlayer::InvalidMedia || Player->error() != QMediaPlayer::NoError;
    };
    connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(Player, &QMediaPlayer::mediaStatusChanged, &loop, [&] {
        if (settled())
            loop.quit();
    });
    connect(Player, &QMediaPlayer::errorOccurred, &loop, &QEventLoop::quit);
    if (!settled()) {
        timeout.start(kOpenTimeoutMs);
        loop.exec();
    }
    const auto status = Player->mediaStatus();
    const bool ok = (status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia)
                    && Player->error() == QMediaPlayer::NoError;
    if (!ok) {
        DebugLog("music", QStringLiteral("media player cannot open %1 (status %2, %3)")
                              .arg(FileName)
                              .arg(int(status))
                              .arg(Player->errorString()));
        Player->setSource(QUrl());
    }
    return ok;
}

void TMediaTrackPlayer::Play()
{
    ++PlayNumber;
    PlayPending = true;
    Player->play();
}

bool TMediaTrackPlayer::IsPlaying()
{
    return Player->playbackState() == QMediaPlayer::PlayingState;
}

void TMediaTrackPlayer::Stop()
{
    Player->stop();
}
