#pragma once
// The binary contract between the MPEG player and its decoder module, a shared
// library loaded at run time. Every entry point is a plain C function; integers
// are 32-bit, Booleans one byte, names null-terminated 8-bit strings.
#include <cstdint>

namespace imagesaver::music {

extern "C" {

// Stream callbacks, used only when a stream is opened with the stream flag 1.
// The module calls each one with the context it received in Open (the player)
// first; the stream context handed back by the open callback is what it
// passes to the other five.
using MpegOpenStreamProc = void (*)(void* player, std::uint8_t* nonseekable, void** streamContext);
using MpegCloseStreamProc = void (*)(void* player, void* streamContext);
using MpegRestartStreamProc = void (*)(void* player, void* streamContext, std::uint8_t* result);
using MpegReadStreamProc = void (*)(void* player, void* streamContext, void* buffer,
                                    std::int32_t bytesToRead, std::int32_t* bytesRead,
                                    std::uint8_t* result);
// moveMethod: 0 from the start, 1 from the current position, 2 from the end.
// result: the new position, -1 on failure.
using MpegSeekStreamProc = void (*)(void* player, void* streamContext, std::int32_t numBytes,
                                    std::int32_t moveMethod, std::int32_t* result);
using MpegGetStreamSizeProc = void (*)(void* player, void* streamContext, std::int32_t* result);

// The nineteen entry points, resolved by these names.
using MpegInitFn = std::uint8_t (*)();
using MpegDeinitFn = void (*)();
using MpegOpenFn = void (*)(const char* fileName, std::int32_t streamFlag, MpegOpenStreamProc,
                            MpegCloseStreamProc, MpegRestartStreamProc, MpegReadStreamProc,
                            MpegSeekStreamProc, MpegGetStreamSizeProc, void* context);
using MpegPauseFn = void (*)(std::int32_t resume);  // 0 pauses, 1 resumes (low byte)
using MpegRestartFn = void (*)();
using MpegStopFn = void (*)();
using MpegSetPriorityFn = void (*)(std::int32_t level);
using MpegSetOutputDeviceFn = void (*)(std::int32_t deviceCode, const char* outFileName);
// Answers 0 when playback started; sets *endFlag non-zero once the stream
// has been played to its end.
using MpegPlayFn = std::int32_t (*)(std::int32_t startPos, std::int32_t endPos, std::uint8_t* endFlag);
using MpegCloseFn = void (*)();
using MpegGetFrequencyFn = std::int32_t (*)();
using MpegGetBitrateFn = std::int32_t (*)();
using MpegGetLayerFn = std::int32_t (*)();
using MpegGetPlayerModeFn = std::int32_t (*)();
using MpegGetCurrentPosFn = std::int32_t (*)();
using MpegGetLengthFn = std::int32_t (*)();
using MpegResetPlayerModeFn = void (*)();
using MpegSeekFn = std::int32_t (*)(std::int32_t position);
using MpegLastErrorFn = std::int32_t (*)();

}  // extern "C"

// Output device codes.
constexpr std::int32_t kMpegDeviceDefault = 0;  // the desktop's default sound output
constexpr std::int32_t kMpegDevicePcmFile = 2;  // raw s16le PCM into the output file

// Player modes answered by GetPlayerMode. Positions and lengths are in
// milliseconds of sound.
constexpr std::int32_t kMpegModeClosed = 0;
constexpr std::int32_t kMpegModeOpened = 1;
constexpr std::int32_t kMpegModeStopped = 2;  // stopped, or played to its end
constexpr std::int32_t kMpegModePlaying = 3;
constexpr std::int32_t kMpegModePaused = 4;

// LastError codes; they index the player's message table.
constexpr std::int32_t kMpegNoError = 0;
constexpr std::int32_t kMpegInternalError = 1;
constexpr std::int32_t kMpegIncorrectMode = 2;
constexpr std::int32_t kMpegInputStreamError = 3;
constexpr std::int32_t kMpegNonSeekable = 4;
constexpr std::int32_t kMpegOutputFailure = 5;

// The module's file name; the player loads it from PathToDLL, or from the
// program's own folder and then the system's library search when that is empty.
constexpr const char* kMpegLibraryFileName = "mpegdll.so";

}  // namespace imagesaver::music
