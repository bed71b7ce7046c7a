#pragma once
// One play of the decoder's stream: the thread that decodes it and the
// output it plays into (the sound server through libout123, or a raw PCM
// file). Ending a play never waits for the sound server: the thread lets go
// of its output by itself, however long the server takes to answer.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>

struct mpg123_handle_struct;
struct out123_struct;

namespace imagesaver::music::decoder {

// What the playing thread reads and writes outside the session. It touches
// these only under the session's lock and only until the play is stopped.
struct PlayTarget {
    mpg123_handle_struct* Decoder = nullptr;
    std::atomic<std::int32_t>* Mode = nullptr;
    std::atomic<std::int64_t>* Position = nullptr;  // in samples
    std::uint8_t* EndFlag = nullptr;                // may be null
    std::int64_t EndSample = -1;                    // -1: play to the end
    int Channels = 1;
    std::int32_t Priority = 0;
};

class PlaySession {
public:
    // Starts the thread. Exactly one of `output` and `pcmFile` is set; the
    // session takes it over.
    static std::shared_ptr<PlaySession> Start(const PlayTarget& target, out123_struct* output,
                                              std::FILE* pcmFile);
    ~PlaySession();
    PlaySession(const PlaySession&) = delete;
    PlaySession& operator=(const PlaySession&) = delete;

    void SetPaused(bool paused);
    // Ends the play. Once it returns the thread touches neither the decoder
    // nor the target again. The thread then closes its output by itself: a
    // PCM file at once, the sound server's output after dropping what the
    // server still holds (a write to a server that takes nothing may keep
    // the thread waiting for as long as the server does).
    void RequestStop();
    // Holds the decoder against the thread, for the owner's own use of it.
    std::unique_lock<std::mutex> LockDecoder() { return std::unique_lock(mutex_); }

    bool UsesSoundServer() const { return soundServer_; }
    bool ThreadFinished() const { return threadFinished_.load(); }
    // Waits for the thread: after RequestStop at once for a PCM file, and
    // for the sound server once ThreadFinished is true.
    void Join();
    // Leaves a thread that is still waiting for the sound server to end on
    // its own; the module stays loaded for it.
    void Detach();

private:
    PlaySession() = default;
    void Run();
    void PinModule();

    PlayTarget target_;
    // The thread's alone once it runs.
    out123_struct* output_ = nullptr;
    std::FILE* pcmFile_ = nullptr;
    bool soundServer_ = false;
    void* modulePin_ = nullptr;

    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopRequested_ = false;   // under mutex_
    bool pauseRequested_ = false;  // under mutex_
    std::atomic<bool> threadFinished_{false};
    std::thread thread_;
};

}  // namespace imagesaver::music::decoder
