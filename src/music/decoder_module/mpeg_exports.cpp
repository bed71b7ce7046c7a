// The module's nineteen exported entry points, in the order the player
// resolves them. All forward to the one decoder of the process.
#include "music/decoder_module/mpeg_decoder.h"

// extern "C" keeps the names unmangled, and the visibility attribute keeps them exported even when
// the build hides symbols by default, so the player can resolve them by name.
#define MPEG_EXPORT extern "C" __attribute__((visibility("default")))

using imagesaver::music::MpegCloseStreamProc;
using imagesaver::music::MpegGetStreamSizeProc;
using imagesaver::music::MpegOpenStreamProc;
using imagesaver::music::MpegReadStreamProc;
using imagesaver::music::MpegRestartStreamProc;
using imagesaver::music::MpegSeekStreamProc;
using imagesaver::music::decoder::TheMpegDecoder;

// Success is reported as the byte 1 and failure as 0.
MPEG_EXPORT std::uint8_t init() { return TheMpegDecoder().Init() ? 1 : 0; }
MPEG_EXPORT void deinit() { TheMpegDecoder().Deinit(); }
MPEG_EXPORT void Open(const char* fileName, std::int32_t streamFlag, MpegOpenStreamProc openProc,
                      MpegCloseStreamProc closeProc, MpegRestartStreamProc restartProc,
                      MpegReadStreamProc readProc, MpegSeekStreamProc seekProc,
                      MpegGetStreamSizeProc sizeProc, void* context)
{
    TheMpegDecoder().Open(fileName, streamFlag, openProc, closeProc, restartProc, readProc,
                          seekProc, sizeProc, context);
}
// Only the low byte of resume counts: 0x100 pauses and 0x101 resumes.
MPEG_EXPORT void Pause(std::int32_t resume) { TheMpegDecoder().Pause((resume & 0xff) != 0); }
MPEG_EXPORT void Restart() { TheMpegDecoder().Restart(); }
MPEG_EXPORT void Stop() { TheMpegDecoder().Stop(); }
MPEG_EXPORT void SetPriority(std::int32_t level) { TheMpegDecoder().SetPriority(level); }
MPEG_EXPORT void SetOutputDevice(std::int32_t deviceCode, const char* outFileName)
{
    TheMpegDecoder().SetOutputDevice(deviceCode, outFileName);
}
MPEG_EXPORT std::int32_t Play(std::int32_t startPos, std::int32_t endPos, std::uint8_t* endFlag)
{
    // 0 means the play started and 1 that it did not; LastError gives the reason.
    return TheMpegDecoder().Play(startPos, endPos, endFlag);
}
MPEG_EXPORT void Close() { TheMpegDecoder().Close(); }
MPEG_EXPORT std::int32_t GetFrequency() { return TheMpegDecoder().Frequency(); }
MPEG_EXPORT std::int32_t GetBitrate() { return TheMpegDecoder().Bitrate(); }
MPEG_EXPORT std::int32_t GetLayer() { return TheMpegDecoder().Layer(); }
// The mode changes by itself to Stopped when the play thread reaches the end.
MPEG_EXPORT std::int32_t GetPlayerMode() { return TheMpegDecoder().PlayerMode(); }
// Milliseconds derived from the sample position the play thread last stored.
MPEG_EXPORT std::int32_t GetCurrentPos() { return TheMpegDecoder().CurrentPos(); }
MPEG_EXPORT std::int32_t GetLength() { return TheMpegDecoder().Length(); }
MPEG_EXPORT void ResetPlayerMode() { TheMpegDecoder().ResetPlayerMode(); }
// Returns the milliseconds reached, or -1 when the stream is not open or cannot seek.
MPEG_EXPORT std::int32_t Seek(std::int32_t position) { return TheMpegDecoder().Seek(position); }
// Answers for the most recent call only, because each call resets the code first.
MPEG_EXPORT std::int32_t LastError() { return TheMpegDecoder().LastError(); }
