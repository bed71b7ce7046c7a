#pragma once
// The platform media player for every sound file that is not played by the
// MPEG player: QMediaPlayer with an audio output on the desktop's default
// device. Which formats it plays is what the installed GStreamer plug-ins
// decode (WAV, OGG, FLAC; MIDI with a synthesiser plug-in).
#include "music/music_players.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

class QMediaPlayer;

namespace imagesaver::music {

class TMediaTrackPlayer : public QObject, public IMediaTrackPlayer {
    Q_OBJECT
public:
    explicit TMediaTrackPlayer(QObject* parent = nullptr);
    ~TMediaTrackPlayer() override;

    void Close() override;
    void SetFileName(const QString& fileName) override;
    void SetFileContents(std::shared_ptr<const platform::TMemoryFile> contents) override;
    QString GetFileName() const { return FileName; }
    // Starts loading the file and returns at once: false only when there is
    // no readable file (or its contents were let go by Close). The backend loads it in the background (a slow share
    // may take seconds); a play asked for meanwhile starts once it is
    // loaded. A file the backend cannot play, or does not load within
    // kOpenTimeoutMs, plays nothing and reports nothing.
    bool Open() override;
    void Play() override;
    // True from Play on, also while the file still loads, until the play
    // ends or is stopped.
    bool IsPlaying() override;
    void Stop() override;
    void Pause(bool paused) override;
    void SetOnNotify(std::function<void()> handler) override { OnNotify = std::move(handler); }

    static constexpr int kOpenTimeoutMs = 5000;

private:
    void PlayFinished();
    // The backend has answered (or not in time) whether the file plays.
    void LoadSettled();
    bool Loaded() const;
    void NewBackend();
    void GiveUpLoading(const QString& why);

    QMediaPlayer* Player = nullptr;
    bool BackendUsed = false;        // Player has had a file
    QString FileName;
    // What the backend reads in place of the named file; it holds the file
    // open itself while it plays.
    std::shared_ptr<const platform::TMemoryFile> Contents;
    bool FromContents = false;       // the file is played from Contents, never by its name
    std::function<void()> OnNotify;
    QTimer LoadTimeout;
    bool Loading = false;            // opened, the backend has not answered yet
    bool StartWhenLoaded = false;    // Play came while loading (or while paused)
    bool Paused = false;
    bool PlayPending = false;        // a play whose notify has not been sent
    unsigned long long PlayNumber = 0;  // bumped by Close, Open and Play; a late notify of an older one is dropped
};

}  // namespace imagesaver::music
