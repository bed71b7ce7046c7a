#pragma once
// The platform media player for every sound file that is not played by the
// MPEG player: QMediaPlayer with an audio output on the desktop's default
// device. Which formats it plays is what the installed GStreamer plug-ins
// decode (WAV, OGG, FLAC; MIDI with a synthesiser plug-in).
#include "music/music_players.h"

#include <QObject>
#include <QString>

#include <functional>

class QAudioOutput;
class QMediaPlayer;

class TMediaTrackPlayer : public QObject, public IMediaTrackPlayer {
    Q_OBJECT
public:
    explicit TMediaTrackPlayer(QObject* parent = nullptr);
    ~TMediaTrackPlayer() override;

    void Close() override;
    void SetFileName(const QString& fileName) override { FileName = fileName; }
    QString GetFileName() const { return FileName; }
    // Loads the file and waits, running the event loop, until the backend
    // knows whether it can play it. User input is not held back, so the show
    // can end meanwhile; the playlist checks afterwards that the track is
    // still wanted.
    bool Open() override;
    void Play() override;
    bool IsPlaying() override;
    void Stop() override;
    void SetOnNotify(std::function<void()> handler) override { OnNotify = std::move(handler); }

    // How long Open waits for the backend to load a file.
    static constexpr int kOpenTimeoutMs = 5000;

private:
    void PlayFinished();

    QMediaPlayer* Player = nullptr;
    QAudioOutput* Output = nullptr;
    QString FileName;
    std::function<void()> OnNotify;
    bool PlayPending = false;        // a play whose notify has not been sent
    unsigned long long PlayNumber = 0;  // bumped by Close, Open and Play; a late notify of an older one is dropped
};
