// A stand-in decoder module for the MPEG player's tests. It records every
// call in a log and lets the test steer its answers. Variants (compile
// definitions): FAKE_NO_SEEK lacks only Seek, FAKE_INIT_FAILS answers false
// from init with LastError 1, FAKE_OPEN_ERROR answers LastError 3 after Open.
#include "music/mpeg_library_api.h"

#include <cstdio>
#include <string>

// extern "C" keeps the names unmangled for dlsym, and default visibility exports them even when a
// build hides symbols by default.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
// Every call is appended here, separated by spaces; FakeReset empties it, along with the error and
// playing state.
std::string log;
std::int32_t lastError = 0;
// A one-shot error armed by FakeSetErrorAfter: the next call whose log text starts with errorAfter
// gets pendingError.
std::int32_t pendingError = 0;
std::string errorAfter;
std::int32_t mode = 0;
std::int32_t position = 0;
std::int32_t length = 1000;
std::int32_t playResult = 0;
// The end flag handed to Play; FakeEndStream sets it and Close forgets it, while FakeReset leaves
// it as it is.
std::uint8_t* endFlag = nullptr;

void Record(const std::string& call)
{
    if (!log.empty())
        log += ' ';
    log += call;
    // Every recorded call starts out as a success before any armed error is applied.
    lastError = 0;
    // rfind at position 0 is a prefix test: an armed "Open" matches "Open(null,1)". The error is
    // then disarmed, so it hits only once.
    if (!errorAfter.empty() && call.rfind(errorAfter, 0) == 0) {
        lastError = pendingError;
        errorAfter.clear();
    }
}

void RunStreamCallbacks(imagesaver::music::MpegOpenStreamProc openProc, imagesaver::music::MpegCloseStreamProc closeProc,
                        imagesaver::music::MpegRestartStreamProc restartProc, imagesaver::music::MpegReadStreamProc readProc,
                        imagesaver::music::MpegSeekStreamProc seekProc, imagesaver::music::MpegGetStreamSizeProc sizeProc, void* player)
{
    std::uint8_t nonSeekable = 0;
    // The stream values are preset (context 0x1, read 77, both oks 1), so the log shows whether
    // each handler overwrote them.
    void* context = reinterpret_cast<void*>(0x1);
    openProc(player, &nonSeekable, &context);
    char buffer[8] = {};
    std::int32_t bytesRead = 77;
    std::uint8_t readOk = 1;
    // Calls the player's handlers in a fixed order: open, read, seek, size, restart, close.
    readProc(player, context, buffer, 4, &bytesRead, &readOk);
    std::int32_t seekResult = 0;
    seekProc(player, context, 10, 1, &seekResult);
    std::int32_t size = 0;
    sizeProc(player, context, &size);
    std::uint8_t restartOk = 1;
    restartProc(player, context, &restartOk);
    closeProc(player, context);
    char text[200];
    // %.4s prints at most the 4 bytes asked for; the zeroed buffer ends shorter reads at a NUL.
    std::snprintf(text, sizeof text, "stream(ns=%d,ctx=%p,read=%d:%d:%.4s,seek=%d,size=%d,restart=%d)",
                  nonSeekable, context, bytesRead, readOk, buffer, seekResult, size, restartOk);
    // Appended directly, not through Record, so the last error is not reset.
    log += ' ';
    log += text;
}
}  // namespace

// Test controls.
FAKE_EXPORT const char* FakeLog() { return log.c_str(); }
FAKE_EXPORT void FakeReset()
{
    log.clear();
    lastError = pendingError = 0;
    errorAfter.clear();
    mode = position = playResult = 0;
    length = 1000;
}
FAKE_EXPORT void FakeSetErrorAfter(const char* call, std::int32_t code)
{
    errorAfter = call;
    pendingError = code;
}
FAKE_EXPORT void FakeSetPosition(std::int32_t value) { position = value; }
FAKE_EXPORT void FakeSetLength(std::int32_t value) { length = value; }
FAKE_EXPORT void FakeSetPlayResult(std::int32_t value) { playResult = value; }
FAKE_EXPORT void FakeEndStream()
{
    mode = imagesaver::music::kMpegModeStopped;
    if (endFlag)
        *endFlag = 1;
}

// The module contract.
FAKE_EXPORT std::uint8_t init()
{
    Record("init");
#ifdef FAKE_INIT_FAILS
    lastError = 1;
    return 0;
#else
    return 1;
#endif
}
FAKE_EXPORT void deinit() { Record("deinit"); }
FAKE_EXPORT void Open(const char* fileName, std::int32_t streamFlag, imagesaver::music::MpegOpenStreamProc openProc,
                      imagesaver::music::MpegCloseStreamProc closeProc, imagesaver::music::MpegRestartStreamProc restartProc,
                      imagesaver::music::MpegReadStreamProc readProc, imagesaver::music::MpegSeekStreamProc seekProc,
                      imagesaver::music::MpegGetStreamSizeProc sizeProc, void* context)
{
    Record(std::string("Open(") + (fileName ? fileName : "null") + "," + std::to_string(streamFlag) + ")");
    if (streamFlag == 1)
        RunStreamCallbacks(openProc, closeProc, restartProc, readProc, seekProc, sizeProc, context);
#ifdef FAKE_OPEN_ERROR
    // In this variant every Open leaves error 3 and the mode unchanged.
    lastError = 3;
#else
    // An error armed for this Open leaves the mode unchanged.
    if (lastError == 0)
        mode = imagesaver::music::kMpegModeOpened;
#endif
}
FAKE_EXPORT void Pause(std::int32_t resume)
{
    // Only the low byte counts: 0x100 reads as 0 and pauses.
    Record("Pause(" + std::to_string(resume & 0xff) + ")");
    mode = (resume & 0xff) ? imagesaver::music::kMpegModePlaying : imagesaver::music::kMpegModePaused;
}
FAKE_EXPORT void Restart()
{
    Record("Restart");
    mode = imagesaver::music::kMpegModePlaying;
}
FAKE_EXPORT void Stop()
{
    Record("Stop");
    mode = imagesaver::music::kMpegModeStopped;
}
FAKE_EXPORT void SetPriority(std::int32_t level) { Record("SetPriority(" + std::to_string(level) + ")"); }
FAKE_EXPORT void SetOutputDevice(std::int32_t code, const char* name)
{
    Record("SetOutputDevice(" + std::to_string(code) + "," + (name ? name : "null") + ")");
}
FAKE_EXPORT std::int32_t Play(std::int32_t startPos, std::int32_t endPos, std::uint8_t* flag)
{
    Record("Play(" + std::to_string(startPos) + "," + std::to_string(endPos) + ")");
    // The flag is kept even when Play fails.
    endFlag = flag;
    if (playResult == 0 && lastError == 0)
        mode = imagesaver::music::kMpegModePlaying;
    return playResult;
}
FAKE_EXPORT void Close()
{
    Record("Close");
    mode = imagesaver::music::kMpegModeClosed;
    endFlag = nullptr;
}
FAKE_EXPORT std::int32_t GetFrequency() { Record("GetFrequency"); return 44100; }
FAKE_EXPORT std::int32_t GetBitrate() { Record("GetBitrate"); return 128; }
FAKE_EXPORT std::int32_t GetLayer() { Record("GetLayer"); return 3; }
FAKE_EXPORT std::int32_t GetPlayerMode() { Record("GetPlayerMode"); return mode; }
FAKE_EXPORT std::int32_t GetCurrentPos() { Record("GetCurrentPos"); return position; }
FAKE_EXPORT std::int32_t GetLength() { Record("GetLength"); return length; }
FAKE_EXPORT void ResetPlayerMode() { Record("ResetPlayerMode"); }
#ifndef FAKE_NO_SEEK
FAKE_EXPORT std::int32_t Seek(std::int32_t) { Record("Seek"); return 0; }
#endif
// Logged as "?" so that tests can check it follows a call.
FAKE_EXPORT std::int32_t LastError()
{
    // Logged without Record, so asking for the error does not clear it; a log reads, for example,
    // "Open(a,0) ?".
    log += log.empty() ? "?" : " ?";
    return lastError;
}
