/*
 * Drives the single MPEG decoder of the module: an mpg123 handle reads either a named file or a
 * caller's stream through callback procedures, and a PlaySession thread decodes and plays it. Init
 * must come before Open, and Open before Play. Play and Restart start a session through
 * StartPlaying; Stop, Close and Deinit end it through EndPlaying, which joins a session at once
 * unless it uses the sound server, whose sessions wait in endingPlays_ until ReapEndedPlays finds
 * their threads finished. The session shares the handle, mode_ and positionSamples_ with this
 * class, and calls here that touch the handle take the session's lock. Positions are milliseconds
 * at the interface and samples inside, converted with the stream's rate.
 */
#include "music/decoder_module/mpeg_decoder.h"

#include <mpg123.h>
#include <out123.h>

#include <algorithm>
#include <cstring>

namespace imagesaver::music::decoder {

namespace {
// Tried in this order for the default output. Named explicitly: without a
// list libout123 falls through to drivers that print to the terminal.
constexpr const char* kOutputDrivers = "pulse,alsa";
}  // namespace

// A function-local static, built on the first call, so every entry point reaches the same
// instance.
MpegDecoder& TheMpegDecoder()
{
    // Destroyed when the module is unloaded or the process ends; the
    // destructor joins the playing thread.
    static MpegDecoder decoder;
    return decoder;
}

MpegDecoder::~MpegDecoder()
{
    Deinit();
    // The process ends or the module is unloaded: a stopped play that still
    // waits for the sound server is not waited for.
    for (const std::shared_ptr<PlaySession>& ending : endingPlays_)
        ending->Detach();
    endingPlays_.clear();
}

bool MpegDecoder::Init()
{
    // A second Init does nothing more and reports success.
    lastError_ = kMpegNoError;
    if (initialised_)
        return true;
    int error = MPG123_OK;
    decoder_ = mpg123_new(nullptr, &error);
    if (!decoder_) {
        lastError_ = kMpegInternalError;
        return false;
    }
    mpg123_param(decoder_, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    // Always 16-bit signed samples, at the stream's own rate and channels.
    mpg123_format_none(decoder_);
    const long* rates = nullptr;
    std::size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (std::size_t i = 0; i < rateCount; ++i)
        mpg123_format(decoder_, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    initialised_ = true;
    return true;
}

void MpegDecoder::Deinit()
{
    // Close inside sets its own code; the reset at the end leaves Deinit always reporting success.
    lastError_ = kMpegNoError;
    if (opened_)
        Close();
    EndPlaying();
    if (decoder_) {
        mpg123_delete(decoder_);
        decoder_ = nullptr;
    }
    initialised_ = false;
    lastError_ = kMpegNoError;
}

// mpg123 passes back the pointer given to mpg123_open_handle (this). The request is capped at 1 <<
// 30 bytes so it fits the proc's int32 count. A missing proc, a reported failure or a count
// outside 0..wanted is returned as -1, which mpg123 takes as a read error.
long MpegDecoder::ReadCallback(void* self, void* buffer, std::size_t bytes)
{
    auto* d = static_cast<MpegDecoder*>(self);
    if (!d->readProc_)
        return -1;
    const auto wanted = static_cast<std::int32_t>(std::min<std::size_t>(bytes, 1u << 30));
    std::int32_t got = 0;
    std::uint8_t ok = 0;
    d->readProc_(d->context_, d->streamContext_, buffer, wanted, &got, &ok);
    if (!ok || got < 0 || got > wanted)
        return -1;
    return got;
}

long MpegDecoder::SeekCallback(void* self, long offset, int whence)
{
    auto* d = static_cast<MpegDecoder*>(self);
    // An offset outside int32 is refused rather than truncated. The result is whatever the proc
    // writes, or -1 if it writes nothing.
    if (d->nonSeekable_ || !d->seekProc_ || offset > INT32_MAX || offset < INT32_MIN)
        return -1;
    std::int32_t result = -1;
    d->seekProc_(d->context_, d->streamContext_, static_cast<std::int32_t>(offset), whence, &result);
    return result;
}

void MpegDecoder::Open(const char* fileName, std::int32_t streamFlag, MpegOpenStreamProc openProc,
                       MpegCloseStreamProc closeProc, MpegRestartStreamProc restartProc,
                       MpegReadStreamProc readProc, MpegSeekStreamProc seekProc,
                       MpegGetStreamSizeProc sizeProc, void* context)
{
    // An open stream is closed first, which also ends its play.
    if (opened_)
        Close();
    lastError_ = kMpegNoError;
    if (!initialised_) {
        lastError_ = kMpegInternalError;
        return;
    }
    streamMode_ = streamFlag != 0;
    int result = MPG123_ERR;
    if (streamMode_) {
        openProc_ = openProc;
        closeProc_ = closeProc;
        restartProc_ = restartProc;
        readProc_ = readProc;
        seekProc_ = seekProc;
        sizeProc_ = sizeProc;
        context_ = context;
        streamContext_ = nullptr;
        std::uint8_t nonSeekable = 0;
        // The open proc is not called without both procs, so there is nothing for closeProc to
        // close here.
        if (!openProc_ || !readProc_) {
            lastError_ = kMpegInputStreamError;
            return;
        }
        openProc_(context_, &nonSeekable, &streamContext_);
        nonSeekable_ = nonSeekable != 0;
        // The reader must be set before mpg123_open_handle. No cleanup function is given, because
        // the stream is closed through closeProc_ in Close and in the failure path below.
        mpg123_replace_reader_handle(decoder_, &MpegDecoder::ReadCallback,
                                     &MpegDecoder::SeekCallback, nullptr);
        result = mpg123_open_handle(decoder_, this);
        if (result == MPG123_OK && sizeProc_) {
            std::int32_t size = -1;
            sizeProc_(context_, streamContext_, &size);
            // Only a positive size is passed, so mpg123 can report a length without reading to the
            // end.
            if (size > 0)
                mpg123_set_filesize(decoder_, size);
        }
    } else {
        nonSeekable_ = false;
        // A null or empty name leaves result at MPG123_ERR and goes to the failure path. The name
        // is kept so Rewind can reopen the file.
        if (fileName && *fileName) {
            mpg123_replace_reader(decoder_, nullptr, nullptr);
            result = mpg123_open(decoder_, fileName);
            fileName_ = fileName;
        }
    }
    // A stream counts as open only once its first frame has been found.
    long rate = 0;
    int channels = 0;
    int encoding = 0;
    if (result == MPG123_OK && mpg123_getformat(decoder_, &rate, &channels, &encoding) == MPG123_OK
        && rate > 0 && channels > 0) {
        // mpg123_scan reads through the whole stream for an exact length and then has to return to
        // the start, which a non-seekable stream cannot do.
        if (!nonSeekable_)
            mpg123_scan(decoder_);
        const off_t length = mpg123_length(decoder_);
        rate_ = rate;
        channels_ = channels;
        // An unknown (negative) length becomes 0, so Length answers 0 ms.
        lengthSamples_ = length > 0 ? length : 0;
        positionSamples_ = 0;
        opened_ = true;
        mode_ = kMpegModeOpened;
        return;
    }
    // On failure the caller's stream is closed here, because Close skips streams that never
    // counted as open.
    mpg123_close(decoder_);
    if (streamMode_ && closeProc_)
        closeProc_(context_, streamContext_);
    streamContext_ = nullptr;
    lastError_ = kMpegInputStreamError;
}

std::int64_t MpegDecoder::MsToSamples(std::int32_t ms) const
{
    // Widened to 64 bits first: 1500 ms at 44100 Hz gives 1500 × 44100 / 1000 = 66150, while a
    // large ms × rate would overflow 32 bits.
    return static_cast<std::int64_t>(ms) * rate_ / 1000;
}

std::int32_t MpegDecoder::SamplesToMs(std::int64_t samples) const
{
    if (rate_ <= 0)
        return 0;
    // 66150 samples at 44100 Hz give 1500 ms. The result is clamped to INT32_MAX, and it is 0
    // before any stream has set the rate.
    return static_cast<std::int32_t>(std::min<std::int64_t>(samples * 1000 / rate_, INT32_MAX));
}

// With the PCM-file device an empty outFileName_ fails the play, and "wb" truncates an existing
// file. Otherwise libout123 is started at the stream's rate and channels. On success the session
// takes output or pcmFile; on failure neither is left open.
bool MpegDecoder::StartPlaying()
{
    out123_struct* output = nullptr;
    std::FILE* pcmFile = nullptr;
    if (deviceCode_ == kMpegDevicePcmFile) {
        pcmFile = outFileName_.empty() ? nullptr : std::fopen(outFileName_.c_str(), "wb");
        if (!pcmFile)
            return false;
    } else {
        output = out123_new();
        if (!output)
            return false;
        out123_param(output, OUT123_FLAGS, OUT123_QUIET, 0.0, nullptr);
        if (out123_open(output, kOutputDrivers, nullptr) != OUT123_OK
            || out123_start(output, rate_, channels_, MPG123_ENC_SIGNED_16) != OUT123_OK) {
            out123_del(output);
            return false;
        }
    }
    PlayTarget target;
    target.Decoder = decoder_;
    target.Mode = &mode_;
    target.Position = &positionSamples_;
    target.EndFlag = endFlag_;
    target.EndSample = endSample_;
    target.Channels = channels_;
    target.Priority = priority_;
    // Set before the thread starts, so the thread's later store of Stopped at the end cannot be
    // overwritten by this line.
    mode_ = kMpegModePlaying;
    play_ = PlaySession::Start(target, output, pcmFile);
    return true;
}

void MpegDecoder::EndPlaying()
{
    if (play_) {
        // Moving the pointer out leaves play_ empty. A sound-server session may be blocked inside
        // the server, so it is only asked to stop and is joined later, keeping this call from
        // waiting on the server.
        std::shared_ptr<PlaySession> play = std::move(play_);
        play->RequestStop();
        if (play->UsesSoundServer())
            endingPlays_.push_back(std::move(play));
        else
            play->Join();
    }
    ReapEndedPlays();
}

void MpegDecoder::ReapEndedPlays()
{
    // Only sessions whose threads have finished are joined and removed. Join also releases their
    // hold on the module.
    std::erase_if(endingPlays_, [](const std::shared_ptr<PlaySession>& ending) {
        if (!ending->ThreadFinished())
            return false;
        ending->Join();
        return true;
    });
}

std::unique_lock<std::mutex> MpegDecoder::LockDecoder()
{
    // Without a session the handle is used by this thread alone, so an empty lock does. With a
    // session, the session's mutex is held by its thread except around sound-server calls, so
    // mpg123 calls made here cannot overlap its mpg123_read.
    return play_ ? play_->LockDecoder() : std::unique_lock<std::mutex>();
}

void MpegDecoder::SetEndFlag(std::uint8_t value)
{
    // The caller's flag byte is also written by the session thread; a null flag is ignored.
    if (endFlag_)
        std::atomic_ref<std::uint8_t>(*endFlag_).store(value);
}

void MpegDecoder::Pause(bool resume)
{
    lastError_ = kMpegNoError;
    // Read once, so the mode check and the exchange below use the same value.
    const std::int32_t mode = mode_;
    if (mode != kMpegModePlaying && mode != kMpegModePaused) {
        lastError_ = kMpegIncorrectMode;
        return;
    }
    if (play_)
        play_->SetPaused(!resume);
    // The thread may have reached the end meanwhile; its Stopped stays.
    std::int32_t expected = mode;
    mode_.compare_exchange_strong(expected, resume ? kMpegModePlaying : kMpegModePaused);
}

bool MpegDecoder::Rewind()
{
    // Reopening gives the same samples as the first play; a seek to the
    // start would not (the decoder's state differs after a seek).
    if (!streamMode_) {
        mpg123_close(decoder_);
        if (mpg123_open(decoder_, fileName_.c_str()) != MPG123_OK)
            return false;
    } else if (!nonSeekable_) {
        if (mpg123_seek(decoder_, 0, SEEK_SET) < 0)
            return false;
    } else {
        // A stream that cannot seek is asked to start over and read afresh.
        std::uint8_t ok = 0;
        if (restartProc_)
            restartProc_(context_, streamContext_, &ok);
        if (!ok)
            return false;
        mpg123_close(decoder_);
        if (mpg123_open_handle(decoder_, this) != MPG123_OK)
            return false;
    }
    // A startPos_ of 0 or less starts at the beginning; otherwise the start position of the last
    // Play is sought again.
    return startPos_ <= 0 || mpg123_seek(decoder_, MsToSamples(startPos_), SEEK_SET) >= 0;
}

void MpegDecoder::Restart()
{
    lastError_ = kMpegNoError;
    if (!opened_) {
        lastError_ = kMpegIncorrectMode;
        return;
    }
    // Any earlier play is ended, and mode_ is left Stopped if the rewind or the output fails. The
    // new play keeps endSample_ and endFlag_ from the last Play. A failed reopen is also reported
    // as kMpegNonSeekable.
    EndPlaying();
    mode_ = kMpegModeStopped;
    if (!Rewind()) {
        lastError_ = kMpegNonSeekable;
        return;
    }
    positionSamples_ = 0;
    SetEndFlag(0);
    if (!StartPlaying()) {
        lastError_ = kMpegOutputFailure;
        return;
    }
}

void MpegDecoder::Stop()
{
    lastError_ = kMpegNoError;
    const std::int32_t mode = mode_;
    if (mode != kMpegModePlaying && mode != kMpegModePaused) {
        lastError_ = kMpegIncorrectMode;
        return;
    }
    // The thread is stopped first and mode_ set afterwards, so a Stopped mode never has a thread
    // still writing the position.
    EndPlaying();
    mode_ = kMpegModeStopped;
}

void MpegDecoder::SetPriority(std::int32_t level)
{
    lastError_ = kMpegNoError;
    // Priority and device take effect only at the next StartPlaying; the file name is copied.
    priority_ = level;
}

void MpegDecoder::SetOutputDevice(std::int32_t deviceCode, const char* outFileName)
{
    lastError_ = kMpegNoError;
    deviceCode_ = deviceCode;
    outFileName_ = outFileName ? outFileName : "";
}

// Returns 0 on success and 1 on any failure, with the reason in lastError_. Example at 44100 Hz:
// Play(2000, 5000, f) seeks to sample 88200 and ends at sample 220500; an endPos of 0 or less
// gives -1, which plays to the stream's end.
std::int32_t MpegDecoder::Play(std::int32_t startPos, std::int32_t endPos, std::uint8_t* endFlag)
{
    lastError_ = kMpegNoError;
    const std::int32_t mode = mode_;
    if (!opened_ || mode == kMpegModePlaying || mode == kMpegModePaused) {
        lastError_ = kMpegIncorrectMode;
        return 1;
    }
    EndPlaying();  // a play that ran to its end leaves its thread to be joined
    startPos_ = startPos;
    endPos_ = endPos;
    endSample_ = endPos > 0 ? MsToSamples(endPos) : -1;
    if (startPos > 0 && mpg123_seek(decoder_, MsToSamples(startPos), SEEK_SET) < 0) {
        lastError_ = kMpegNonSeekable;
        return 1;
    }
    endFlag_ = endFlag;
    SetEndFlag(0);
    if (!StartPlaying()) {
        lastError_ = kMpegOutputFailure;
        return 1;
    }
    return 0;
}

void MpegDecoder::Close()
{
    lastError_ = kMpegNoError;
    // The thread must stop using the handle before mpg123_close. The fields below are cleared even
    // when nothing was open.
    EndPlaying();
    if (opened_) {
        mpg123_close(decoder_);
        if (streamMode_ && closeProc_)
            closeProc_(context_, streamContext_);
    }
    opened_ = false;
    streamContext_ = nullptr;
    endFlag_ = nullptr;
    lengthSamples_ = 0;
    positionSamples_ = 0;
    mode_ = kMpegModeClosed;
}

std::int32_t MpegDecoder::Frequency()
{
    lastError_ = kMpegNoError;
    return opened_ ? static_cast<std::int32_t>(rate_) : 0;
}

std::int32_t MpegDecoder::Bitrate()
{
    lastError_ = kMpegNoError;
    if (!opened_)
        return 0;
    // The session thread reads frames through the same handle.
    const auto lock = LockDecoder();
    mpg123_frameinfo info{};
    return mpg123_info(decoder_, &info) == MPG123_OK ? info.bitrate : 0;
}

std::int32_t MpegDecoder::Layer()
{
    lastError_ = kMpegNoError;
    if (!opened_)
        return 0;
    const auto lock = LockDecoder();
    mpg123_frameinfo info{};
    return mpg123_info(decoder_, &info) == MPG123_OK ? info.layer : 0;
}

std::int32_t MpegDecoder::PlayerMode()
{
    lastError_ = kMpegNoError;
    return mode_;
}

std::int32_t MpegDecoder::CurrentPos()
{
    lastError_ = kMpegNoError;
    return SamplesToMs(positionSamples_);
}

std::int32_t MpegDecoder::Length()
{
    lastError_ = kMpegNoError;
    return SamplesToMs(lengthSamples_);
}

void MpegDecoder::ResetPlayerMode()
{
    lastError_ = kMpegNoError;
    // Only Stopped goes back to Opened; every other mode is left as it is.
    if (mode_ == kMpegModeStopped)
        mode_ = kMpegModeOpened;
}

std::int32_t MpegDecoder::Seek(std::int32_t position)
{
    lastError_ = kMpegNoError;
    if (!opened_) {
        lastError_ = kMpegIncorrectMode;
        return -1;
    }
    if (streamMode_ && nonSeekable_) {
        lastError_ = kMpegNonSeekable;
        return -1;
    }
    const auto lock = LockDecoder();
    // A negative position is clamped to 0. The answer is the position mpg123 reached, converted
    // back, and it is also stored so CurrentPos shows it before the thread's next store.
    const off_t at = mpg123_seek(decoder_, MsToSamples(std::max(0, position)), SEEK_SET);
    if (at < 0) {
        lastError_ = kMpegNonSeekable;
        return -1;
    }
    positionSamples_ = at;
    return SamplesToMs(at);
}

}  // namespace imagesaver::music::decoder
