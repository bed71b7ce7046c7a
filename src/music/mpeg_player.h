#pragma once
// TMPEGPlayer plays one MPEG audio stream (a file, or a stream supplied through
// events) through the decoder module, a shared library loaded at run time.
// It adds state checks, TMPEGError reporting, a position timer and the
// end-of-play event on top of the module's flat entry points. Main thread only.
// Its name, properties (PathToDLL, StreamName, ...) and events are those of
// the component contract the MPEG player keeps; every field is named like a
// property's (F and the name, FPathToDLL behind PathToDLL), the contract's
// own habit.
#include "music/mpeg_error.h"
#include "music/mpeg_library_api.h"
#include "music/music_players.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>

class QTimer;

namespace imagesaver::music {

enum class TPlayPriority { Idle, Lowest, BelowNormal, Normal, AboveNormal, Highest, TimeCritical };
// wavemapper: the contract's name for the desktop's default sound output.
enum class TOutputDevice { wavemapper, pcmfile };

using TOpenStreamEvent = std::function<void(bool& nonseekable, void*& context)>;
using TCloseStreamEvent = std::function<void(void* context)>;
using TRestartStreamEvent = std::function<void(void* context, bool& res)>;
using TGetStreamSizeEvent = std::function<void(void* context, std::int32_t& res)>;
using TSeekStreamEvent =
    std::function<void(void* context, std::int32_t numbytes, std::int32_t moveMethod, std::int32_t& res)>;
using TReadStreamEvent = std::function<void(void* context, void* readBuffer, std::int32_t bytesToRead,
                                            std::int32_t& bytesRead, bool& res)>;
using TPosUpdateEvent = std::function<void(std::int32_t pos, std::int32_t len)>;
using TNotifyEvent = std::function<void(QObject* sender)>;

class TMPEGPlayer : public QObject, public IMpegTrackPlayer {
    Q_OBJECT
public:
    explicit TMPEGPlayer(QObject* owner = nullptr);
    ~TMPEGPlayer() override;

    // The library file to load for a PathToDLL value: the folder, a "/" unless
    // it already ends in "/" or ":", then the module's file name.
    static QString LibraryFileFor(const QString& pathToDll);

    void LoadMPEGLibrary() override;
    // Plays `bytes` through the stream events (replacing those set before),
    // or, when null, returns to the file StreamName names.
    void SetStreamBytes(std::shared_ptr<const QByteArray> bytes) override;
    void Open() override;
    void Play() override;
    void Restart();
    void Pause(bool value) override;
    void Stop() override;
    void Close() override;
    std::int32_t GetPlayerMode() override;
    std::int32_t GetCurrentPos();
    std::int32_t GetLength();
    std::int32_t ReadLastError();
    virtual void TimerTick(QObject* sender);

    // Published properties.
    bool Seekable() const { return FSeekable; }
    void SetSeekable(bool value) { FSeekable = value; }
    bool FromStream() const { return FFromStream; }
    void SetFromStream(bool value) { FFromStream = value; }
    TPlayPriority PlayerPriority() const;
    void SetPlayerPriority(TPlayPriority value);
    bool UseTimer() const { return FUseTimer; }
    void SetUseTimer(bool value) { FUseTimer = value; }
    std::int32_t TimerFreq() const { return FTimerFreq; }
    void SetTimerFreq(std::int32_t value);
    bool AutoPlay() const { return FAutoPlay; }
    void SetAutoPlay(bool value) { FAutoPlay = value; }
    QString StreamName() const { return FStreamName; }
    void SetStreamName(const QString& value) override;
    TOutputDevice OutputDevice() const;
    void SetOutputDevice(TOutputDevice value);
    QString OutFilename() const { return FOutFilename; }
    void SetOutFilename(const QString& value) { FOutFilename = value; }
    QString PathToDLL() const { return FPathToDLL; }
    void SetPathToDLL(const QString& value) { FPathToDLL = value; }
    std::int32_t StartPos() const { return FStartPos; }
    void SetStartPos(std::int32_t value) { FStartPos = value; }
    std::int32_t EndPos() const { return FEndPos; }
    void SetEndPos(std::int32_t value) { FEndPos = value; }
    std::int32_t PlayedXTimes() const { return FPlayedXTimes; }

    // State, readable for the playlist and for diagnostics.
    bool LibraryLoaded() const { return FLibHandle != nullptr; }
    bool Opened() const { return FOpened; }
    bool Playing() const { return FPlaying; }
    bool Paused() const { return FPaused; }
    bool PlayEnded() const;
    std::int32_t StreamLength() const { return FStreamLength; }
    std::int32_t LastErrorCode() const { return FLastErrorCode; }
    QTimer* PosTimer() const { return FPosTimer; }

    void SetOnPlayEnd(std::function<void()> handler) override;

    TOpenStreamEvent OnOpenStream;
    TCloseStreamEvent OnCloseStream;
    TRestartStreamEvent OnRestartStream;
    TGetStreamSizeEvent OnGetStreamSize;
    TSeekStreamEvent OnSeekStream;
    TReadStreamEvent OnReadStream;
    TPosUpdateEvent OnPosUpdate;
    TNotifyEvent OnPlayEnd;

private:
    void RequireLibrary() const;
    void CheckLastError();
    void RaiseLastError();
    void StartTimer();
    void ForgetLibrary();

    // Stream callbacks handed to the module; the context is the player.
    static void OpenStreamProc(void* player, std::uint8_t* nonseekable, void** context);
    static void CloseStreamProc(void* player, void* context);
    static void RestartStreamProc(void* player, void* context, std::uint8_t* res);
    static void ReadStreamProc(void* player, void* context, void* buffer, std::int32_t bytesToRead,
                               std::int32_t* bytesRead, std::uint8_t* res);
    static void SeekStreamProc(void* player, void* context, std::int32_t numbytes,
                               std::int32_t moveMethod, std::int32_t* res);
    static void GetStreamSizeProc(void* player, void* context, std::int32_t* res);

    void* FLibHandle = nullptr;
    QString FPathToDLL;
    QString FStreamName;
    QString FOutFilename;
    std::int32_t FDeviceCode = kMpegDeviceDefault;
    std::int32_t FStartPos = 0;
    std::int32_t FEndPos = 0;
    bool FOpened = false;
    bool FPlaying = false;
    bool FPaused = false;
    std::uint8_t FPlayEnded = 0;  // written by the module's thread
    bool FAutoPlay = false;
    std::int32_t FPriorityLevel = 0;
    bool FSeekable = false;
    bool FFromStream = false;
    bool FUseTimer = false;
    std::int32_t FTimerFreq = 0;
    std::int32_t FPlayedXTimes = 0;
    QTimer* FPosTimer = nullptr;
    std::int32_t FStreamLength = 0;
    std::int32_t FLastErrorCode = 0;

    // The decoder module's entry points, resolved by their exported names
    // (music/mpeg_library_api.h) when the module loads; all null without it.
    struct TEntryPoints {
        MpegInitFn Init = nullptr;
        MpegDeinitFn Deinit = nullptr;
        MpegOpenFn Open = nullptr;
        MpegPauseFn Pause = nullptr;
        MpegStopFn Stop = nullptr;
        MpegPlayFn Play = nullptr;
        MpegRestartFn Restart = nullptr;
        MpegSetPriorityFn SetPriority = nullptr;
        MpegSetOutputDeviceFn SetOutputDevice = nullptr;
        MpegCloseFn Close = nullptr;
        MpegGetFrequencyFn GetFrequency = nullptr;
        MpegGetBitrateFn GetBitrate = nullptr;
        MpegGetLayerFn GetLayer = nullptr;
        MpegGetPlayerModeFn GetPlayerMode = nullptr;
        MpegGetCurrentPosFn GetCurrentPos = nullptr;
        MpegGetLengthFn GetLength = nullptr;
        MpegResetPlayerModeFn ResetPlayerMode = nullptr;
        MpegSeekFn Seek = nullptr;
        MpegLastErrorFn LastError = nullptr;
    };
    TEntryPoints FEntry;
};

}  // namespace imagesaver::music
