// How long the show waits when its music stops: Stop and Close of an MP3
// that plays into a sound server whose buffer is full (a private PulseAudio
// server with a null sink, which takes the sound in real time). Skipped when
// PulseAudio is not installed.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <thread>

#include "music/mpeg_player.h"
#include "../tests/support/null_sink_server.h"
#include "../tests/support/endless_stream.h"

namespace {

void BM_StopWhileSoundServerBufferIsFull(benchmark::State& state)
{
    int argc = 1;
    char name[] = "imagesaver-bench";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    NullSinkServer server(dir.path());
    if (!server.ready) {
        state.SkipWithError("no PulseAudio server could be started");
        return;
    }
    qputenv("PULSE_SERVER", QFile::encodeName("unix:" + server.socket));
    QFile tone(QStringLiteral(IMAGESAVER_SOURCE_DIR "/tests/data/music/tone.mp3"));
    tone.open(QIODevice::ReadOnly);
    const QByteArray bytes = tone.readAll();

    imagesaver::music::TMPEGPlayer player;
    player.SetPathToDLL(QStringLiteral(IMAGESAVER_BINARY_DIR "/bin"));
    player.LoadMPEGLibrary();
    // An endless stream: the decoder is always ahead of the sound server.
    PlayEndlessly(player, bytes);
    for (auto _ : state) {
        player.Play();
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));  // the server's buffer fills
        QElapsedTimer timer;
        timer.start();
        player.Stop();
        player.Close();
        state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
    }
    qunsetenv("PULSE_SERVER");
}
BENCHMARK(BM_StopWhileSoundServerBufferIsFull)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
