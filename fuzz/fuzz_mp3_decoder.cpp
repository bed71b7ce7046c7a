// MP3 bytes through the decoder module as the player drives it: opened as a
// stream through the callbacks, played into a PCM file until the end, then
// asked for its figures and seeked. The first byte chooses a stream that
// cannot seek and a start position.
#include "fuzz_input.h"
#include "music/decoder_module/mpeg_decoder.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

struct Stream {
    const std::uint8_t* Data = nullptr;
    std::int32_t Size = 0;
    std::int32_t Position = 0;
    bool NonSeekable = false;
};

void OpenStream(void* player, std::uint8_t* nonSeekable, void** context)
{
    auto* stream = static_cast<Stream*>(player);
    *nonSeekable = stream->NonSeekable ? 1 : 0;
    stream->Position = 0;
    *context = stream;
}

void CloseStream(void*, void*) {}

void RestartStream(void*, void* context, std::uint8_t* result)
{
    static_cast<Stream*>(context)->Position = 0;
    *result = 1;
}

void ReadStream(void*, void* context, void* buffer, std::int32_t wanted, std::int32_t* got, std::uint8_t* result)
{
    auto* stream = static_cast<Stream*>(context);
    const std::int32_t count = std::max(0, std::min(wanted, stream->Size - stream->Position));
    if (count > 0)
        std::memcpy(buffer, stream->Data + stream->Position, static_cast<std::size_t>(count));
    stream->Position += count;
    *got = count;
    *result = 1;
}

void SeekStream(void*, void* context, std::int32_t offset, std::int32_t method, std::int32_t* result)
{
    auto* stream = static_cast<Stream*>(context);
    const std::int64_t base = method == 0 ? 0 : method == 1 ? stream->Position : stream->Size;
    const std::int64_t target = base + offset;
    if (target < 0 || target > stream->Size) {
        *result = -1;
        return;
    }
    stream->Position = static_cast<std::int32_t>(target);
    *result = stream->Position;
}

void StreamSize(void*, void* context, std::int32_t* result) { *result = static_cast<Stream*>(context)->Size; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1 || size > (1 << 20))
        return 0;
    Stream stream;
    stream.Data = data + 1;
    stream.Size = static_cast<std::int32_t>(size - 1);
    stream.NonSeekable = data[0] & 1;
    const std::int32_t startPos = (data[0] >> 1) * 20;

    imagesaver::music::decoder::MpegDecoder decoder;
    FUZZ_CHECK(decoder.Init());
    decoder.SetOutputDevice(imagesaver::music::kMpegDevicePcmFile, "/dev/null");
    decoder.Open(nullptr, 1, OpenStream, CloseStream, RestartStream, ReadStream, SeekStream, StreamSize, &stream);
    if (decoder.LastError() != imagesaver::music::kMpegNoError) {
        FUZZ_CHECK(decoder.PlayerMode() == imagesaver::music::kMpegModeClosed);
        return 0;
    }
    FUZZ_CHECK(decoder.PlayerMode() == imagesaver::music::kMpegModeOpened);
    FUZZ_CHECK(decoder.Frequency() > 0);
    FUZZ_CHECK(decoder.Length() >= 0);
    decoder.Bitrate();
    decoder.Layer();
    std::uint8_t ended = 0;
    if (decoder.Play(startPos, 0, &ended) == 0) {
        // Decoding at full speed into a file: a stream of at most 1 MB ends
        // within seconds; a stuck decoder shows as a fuzzer timeout.
        while (!std::atomic_ref<std::uint8_t>(ended).load())
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        FUZZ_CHECK(decoder.PlayerMode() == imagesaver::music::kMpegModeStopped);
        FUZZ_CHECK(decoder.CurrentPos() >= 0);
        decoder.ResetPlayerMode();
        decoder.Seek(decoder.Length() / 2);
        decoder.Restart();
        decoder.Stop();
    }
    decoder.Close();
    FUZZ_CHECK(decoder.PlayerMode() == imagesaver::music::kMpegModeClosed);
    decoder.Deinit();
    return 0;
}
