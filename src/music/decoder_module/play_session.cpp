#include "music/decoder_module/play_session.h"

#include "music/mpeg_library_api.h"

#include <mpg123.h>
#include <out123.h>

#include <dlfcn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace imagesaver::music::decoder {

namespace {
constexpr std::size_t kChunkBytes = 16384;
}  // namespace

std::shared_ptr<PlaySession> PlaySession::Start(const PlayTarget& target, out123_struct* output,
                                                std::FILE* pcmFile)
{
    std::shared_ptr<PlaySession> session(new PlaySession);
    session->target_ = target;
    session->output_ = output;
    session->pcmFile_ = pcmFile;
    session->soundServer_ = output != nullptr;
    if (session->soundServer_)
        session->PinModule();
    session->thread_ = std::thread([session] { session->Run(); });
    return session;
}

PlaySession::~PlaySession()
{
    if (pcmFile_)
        std::fclose(pcmFile_);
}

void PlaySession::PinModule()
{
    // A thread that outlives its play may still run code of this module
    // after the module's owner unloaded it; a reference of its own keeps the
    // module mapped until the thread has ended (Join) or for good (Detach).
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&PlaySession::Start), &info) && info.dli_fname)
        modulePin_ = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
}

void PlaySession::SetPaused(bool paused)
{
    {
        std::lock_guard lock(mutex_);
        pauseRequested_ = paused;
    }
    wake_.notify_all();
}

void PlaySession::RequestStop()
{
    {
        std::lock_guard lock(mutex_);
        stopRequested_ = true;
    }
    wake_.notify_all();
}

void PlaySession::Join()
{
    if (thread_.joinable())
        thread_.join();
    if (modulePin_) {
        dlclose(modulePin_);
        modulePin_ = nullptr;
    }
}

void PlaySession::Detach()
{
    if (thread_.joinable())
        thread_.detach();
    modulePin_ = nullptr;  // kept: the module must outlive the thread
}

void PlaySession::Run()
{
    if (target_.Priority < 0) {
        // Only lowering is possible without privileges; higher levels play
        // at the normal level.
        setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), std::min(19, -target_.Priority));
    }
    std::vector<unsigned char> buffer(kChunkBytes);
    bool finished = false;  // played to its end, or the output failed
    bool outputPaused = false;
    // The lock is held except around calls into the sound server, so that
    // RequestStop never waits for the server.
    std::unique_lock lock(mutex_);
    for (;;) {
        if (pauseRequested_ && !stopRequested_) {
            if (output_ && !outputPaused) {
                lock.unlock();
                out123_pause(output_);
                lock.lock();
                outputPaused = true;
                continue;
            }
            wake_.wait(lock, [this] { return !pauseRequested_ || stopRequested_; });
        }
        if (stopRequested_)
            break;
        if (outputPaused) {
            lock.unlock();
            out123_continue(output_);
            lock.lock();
            outputPaused = false;
            continue;
        }
        std::size_t done = 0;
        const int result = mpg123_read(target_.Decoder, buffer.data(), buffer.size(), &done);
        off_t position = mpg123_tell(target_.Decoder);
        if (result == MPG123_NEW_FORMAT) {
            long rate = 0;
            int channels = 0;
            int encoding = 0;
            mpg123_getformat(target_.Decoder, &rate, &channels, &encoding);
            target_.Channels = std::max(1, channels);
            if (output_) {
                lock.unlock();
                out123_drain(output_);
                out123_stop(output_);
                const bool started = out123_start(output_, rate, channels, MPG123_ENC_SIGNED_16) == OUT123_OK;
                lock.lock();
                if (!started) {
                    finished = true;
                    break;
                }
            }
            continue;
        }
        bool reachedEnd = result != MPG123_OK;
        if (target_.EndSample >= 0 && position >= target_.EndSample && done > 0) {
            // Cut the chunk at the end position.
            const std::int64_t extra = position - target_.EndSample;
            const std::size_t cut = static_cast<std::size_t>(extra) * static_cast<std::size_t>(target_.Channels) * 2;
            done = cut < done ? done - cut : 0;
            position = target_.EndSample;
            reachedEnd = true;
        }
        if (done > 0) {
            lock.unlock();
            const bool written = pcmFile_ ? std::fwrite(buffer.data(), 1, done, pcmFile_) == done
                                          : out123_play(output_, buffer.data(), done) == done;
            lock.lock();
            if (stopRequested_)
                break;
            if (!written)
                reachedEnd = true;
        }
        target_.Position->store(position);
        if (reachedEnd) {
            finished = true;
            break;
        }
    }
    if (finished && !stopRequested_) {
        if (pcmFile_)
            std::fflush(pcmFile_);
        if (output_) {
            // The end is the moment the last sound has been heard.
            lock.unlock();
            out123_drain(output_);
            lock.lock();
        }
        if (!stopRequested_) {
            target_.Mode->store(kMpegModeStopped);
            if (target_.EndFlag)
                std::atomic_ref<std::uint8_t>(*target_.EndFlag).store(1);
        }
    }
    const bool dropBuffered = stopRequested_;
    lock.unlock();
    if (pcmFile_) {
        std::fclose(pcmFile_);
        pcmFile_ = nullptr;
    }
    if (output_) {
        if (dropBuffered)
            out123_drop(output_);  // what the server still holds is not played out
        out123_del(output_);
        output_ = nullptr;
    }
    threadFinished_.store(true);
}

}  // namespace imagesaver::music::decoder
