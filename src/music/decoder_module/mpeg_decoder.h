#pragma once
// The decoder module's engine: one MPEG audio stream decoded by libmpg123 and
// played through libout123 (or written to a raw PCM file) on a thread of its
// own. The exported C entry points forward to the one instance of this class.
#include "music/decoder_module/play_session.h"
#include "music/mpeg_library_api.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct mpg123_handle_struct;
struct out123_struct;

namespace imagesaver::music::decoder {

class MpegDecoder {
public:
    MpegDecoder() = default;
    ~MpegDecoder();
    MpegDecoder(const MpegDecoder&) = delete;
    MpegDecoder& operator=(const MpegDecoder&) = delete;

    // Every call below sets the code LastError answers; 0 means success.
    bool Init();
    void Deinit();
    void Open(const char* fileName, std::int32_t streamFlag, MpegOpenStreamProc openProc,
              MpegCloseStreamProc closeProc, MpegRestartStreamProc restartProc,
              MpegReadStreamProc readProc, MpegSeekStreamProc seekProc,
              MpegGetStreamSizeProc sizeProc, void* context);
    void Pause(bool resume);
    void Restart();
    void Stop();
    void SetPriority(std::int32_t level);
    void SetOutputDevice(std::int32_t deviceCode, const char* outFileName);
    std::int32_t Play(std::int32_t startPos, std::int32_t endPos, std::uint8_t* endFlag);
    void Close();
    std::int32_t Frequency();
    std::int32_t Bitrate();
    std::int32_t Layer();
    std::int32_t PlayerMode();
    std::int32_t CurrentPos();
    std::int32_t Length();
    void ResetPlayerMode();
    std::int32_t Seek(std::int32_t position);
    std::int32_t LastError() const { return lastError_; }

private:
    bool StartPlaying();
    void EndPlaying();
    void ReapEndedPlays();
    std::unique_lock<std::mutex> LockDecoder();
    bool Rewind();
    void SetEndFlag(std::uint8_t value);
    std::int64_t MsToSamples(std::int32_t ms) const;
    std::int32_t SamplesToMs(std::int64_t samples) const;

    // mpg123 reader callbacks for stream mode.
    static long ReadCallback(void* self, void* buffer, std::size_t bytes);  // ssize_t in mpg123
    static long SeekCallback(void* self, long offset, int whence);

    std::int32_t lastError_ = 0;
    bool initialised_ = false;
    mpg123_handle_struct* decoder_ = nullptr;

    // The open stream.
    bool opened_ = false;
    bool streamMode_ = false;
    bool nonSeekable_ = false;
    std::string fileName_;
    MpegOpenStreamProc openProc_ = nullptr;
    MpegCloseStreamProc closeProc_ = nullptr;
    MpegRestartStreamProc restartProc_ = nullptr;
    MpegReadStreamProc readProc_ = nullptr;
    MpegSeekStreamProc seekProc_ = nullptr;
    MpegGetStreamSizeProc sizeProc_ = nullptr;
    void* context_ = nullptr;
    void* streamContext_ = nullptr;
    long rate_ = 0;
    int channels_ = 0;
    std::int64_t lengthSamples_ = 0;

    // Output settings and the current play.
    std::int32_t deviceCode_ = kMpegDeviceDefault;
    std::string outFileName_;
    std::int32_t priority_ = 0;
    std::int32_t startPos_ = 0;
    std::int32_t endPos_ = 0;
    std::uint8_t* endFlag_ = nullptr;

    // The play in progress (or played to its end), whose thread shares
    // decoder_, mode_ and positionSamples_ under the session's lock.
    std::shared_ptr<PlaySession> play_;
    // Stopped plays whose threads still wait for the sound server.
    std::vector<std::shared_ptr<PlaySession>> endingPlays_;
    std::atomic<std::int32_t> mode_{kMpegModeClosed};
    std::atomic<std::int64_t> positionSamples_{0};
    std::int64_t endSample_ = -1;
};

MpegDecoder& TheMpegDecoder();

}  // namespace imagesaver::music::decoder
