#include "music/media_track_player.h"

#include "platform/debug_log.h"
#include "platform/memory_file.h"

#include <utility>

#include <QAudioOutput>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QMetaObject>
#include <QUrl>

namespace imagesaver::music {

TMediaTrackPlayer::TMediaTrackPlayer(QObject* parent) : QObject(parent)
{
    LoadTimeout.setSingleShot(true);
    connect(&LoadTimeout, &QTimer::timeout, this, [this] {
        if (Loading)
            GiveUpLoading(QStringLiteral("not loaded within %1 ms").arg(kOpenTimeoutMs));
    });
    NewBackend();
}

TMediaTrackPlayer::~TMediaTrackPlayer()
{
    OnNotify = nullptr;
    Player->stop();
}

// Each file gets a player of its own: the backend reports errors of a file
// it has let go of late, and a fresh player cannot take them for the next
// file's.
void TMediaTrackPlayer::NewBackend()
{
    if (Player != nullptr) {
        Player->disconnect(this);
        Player->stop();
        Player->deleteLater();
    }
    Player = new QMediaPlayer(this);
    Player->setAudioOutput(new QAudioOutput(Player));
    BackendUsed = false;
    connect(Player, &QMediaPlayer::playbackStateChanged, this, [this](QMediaPlayer::PlaybackState state) {
        if (state == QMediaPlayer::StoppedState)
            PlayFinished();
    });
    connect(Player, &QMediaPlayer::mediaStatusChanged, this, [this] {
        if (Loading)
            LoadSettled();
    });
    connect(Player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error, const QString& text) {
        if (Loading) {
            LoadSettled();
            return;
        }
        platform::DebugLog("music", QStringLiteral("media player: %1 (%2)").arg(text, FileName));
        PlayFinished();
    });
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
    // otherwise advance a playlist that has moved on.
    const unsigned long long number = PlayNumber;
    QMetaObject::invokeMethod(
        this,
        [this, number] {
            if (number == PlayNumber && OnNotify)
                OnNotify();
        },
        Qt::QueuedConnection);
}

void TMediaTrackPlayer::SetFileName(const QString& fileName)
{
    FileName = fileName;
    Contents.reset();
    FromContents = false;
}

void TMediaTrackPlayer::SetFileContents(std::shared_ptr<const platform::TMemoryFile> contents)
{
    Contents = std::move(contents);
    FromContents = Contents != nullptr;
}

// The backend lets go of the file it opened once it has no source, and the
// contents go with the last holder of them.
void TMediaTrackPlayer::Close()
{
    ++PlayNumber;
    Loading = false;
    StartWhenLoaded = false;
    LoadTimeout.stop();
    Contents.reset();
    if (Player->source().isEmpty())
        return;
    Player->stop();
    Player->setSource(QUrl());
}

// Opening never waits for the backend: waiting would mean running the event
// loop inside a call that callers take for a plain one (the show starts its
// music before its main loop runs, and a quit or a screen change handled in
// there would be lost or come in the middle of the caller).
bool TMediaTrackPlayer::Open()
{
    ++PlayNumber;
    StartWhenLoaded = false;
    QString path;
    if (FromContents) {
        // The backend finds the kind of sound in the bytes, not in a name.
        if (!Contents)
            return false;
        path = Contents->Path();
    } else {
        const QFileInfo info(FileName);
        if (!info.isFile() || !info.isReadable())
            return false;
        path = info.absoluteFilePath();
    }
    if (BackendUsed)
        NewBackend();
    BackendUsed = true;
    Loading = true;
    LoadTimeout.start(kOpenTimeoutMs);
    Player->setSource(QUrl::fromLocalFile(path));
    if (Loading)
        LoadSettled();  // the backend may answer at once
    return true;
}

bool TMediaTrackPlayer::Loaded() const
{
    const auto status = Player->mediaStatus();
    return (status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia)
           && Player->error() == QMediaPlayer::NoError;
}

void TMediaTrackPlayer::LoadSettled()
{
    const auto status = Player->mediaStatus();
    if (Player->error() != QMediaPlayer::NoError || status == QMediaPlayer::InvalidMedia) {
        GiveUpLoading(QStringLiteral("status %1, %2").arg(int(status)).arg(Player->errorString()));
        return;
    }
    if (!Loaded())
        return;
    Loading = false;
    LoadTimeout.stop();
    if (StartWhenLoaded && !Paused) {
        StartWhenLoaded = false;
        Player->play();
    }
}

void TMediaTrackPlayer::GiveUpLoading(const QString& why)
{
    platform::DebugLog("music", QStringLiteral("media player cannot open %1 (%2)").arg(FileName, why));
    Loading = false;
    LoadTimeout.stop();
    // A play that never started reports nothing: the music ends here.
    StartWhenLoaded = false;
    PlayPending = false;
    ++PlayNumber;
    Player->setSource(QUrl());
    Contents.reset();
}

void TMediaTrackPlayer::Play()
{
    ++PlayNumber;
    PlayPending = true;
    if (Loading || Paused)
        StartWhenLoaded = true;
    else
        Player->play();
}

bool TMediaTrackPlayer::IsPlaying()
{
    return StartWhenLoaded || Player->playbackState() == QMediaPlayer::PlayingState;
}

void TMediaTrackPlayer::Stop()
{
    if (std::exchange(StartWhenLoaded, false)) {
        PlayFinished();  // a play stopped before it started is interrupted all the same
        return;
    }
    Player->stop();
}

void TMediaTrackPlayer::Pause(bool paused)
{
    Paused = paused;
    if (paused) {
        if (Player->playbackState() == QMediaPlayer::PlayingState)
            Player->pause();
        return;
    }
    if (Loading)
        return;  // it starts once loaded
    if (std::exchange(StartWhenLoaded, false))
        Player->play();
    else if (Player->playbackState() == QMediaPlayer::PausedState)
        Player->play();
}

}  // namespace imagesaver::music
