// The real decoder module (bin/mpegdll.so) driven through the MPEG player:
// decoded samples, the end flag, the playing thread, and the default output.
#include "music/mpeg_player.h"
#include "raised_error.h"
#include "../support/null_sink_server.h"
#include "../support/endless_stream.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <mpg123.h>

#include <dlfcn.h>
#include <signal.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>
#include <vector>

namespace imagesaver::music {

namespace {

const QString kTone = QStringLiteral(IMAGESAVER_TEST_DATA "/music/tone.mp3");
// The module file is looked for in this folder; the unload test below builds its path from it plus
// kMpegLibraryFileName.
const QString kModuleFolder = QStringLiteral(IMAGESAVER_BINARY_DIR "/bin");

// The samples libmpg123 gives for the file when asked directly.
std::vector<std::int16_t> DecodeDirectly(const QString& file, long& rate, int& channels)
{
    // Returns an empty vector when the file cannot be opened, and then leaves rate and channels
    // untouched, so callers start them at zero and their asserts on them fail.
    std::vector<std::int16_t> samples;
    mpg123_handle* handle = mpg123_new(nullptr, nullptr);
    mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    // Clearing every output format first lets the loop allow only signed 16-bit mono or stereo at
    // each supported rate, so the samples match the 16-bit PCM the module writes.
    mpg123_format_none(handle);
    const long* rates = nullptr;
    size_t count = 0;
    mpg123_rates(&rates, &count);
    for (size_t i = 0; i < count; ++i)
        mpg123_format(handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    if (mpg123_open(handle, QFile::encodeName(file).constData()) == MPG123_OK) {
        int encoding = 0;
        // Only signed 16-bit output was allowed above, so the encoding it reports is not checked.
        mpg123_getformat(handle, &rate, &channels, &encoding);
        unsigned char buffer[8192];
        size_t done = 0;
        int result;
        do {
            // The read result is checked only after the bytes are appended, so the data of the
            // last read is kept. Any result other than OK or NEW_FORMAT, such as the end of the
            // stream or an error, ends the loop.
            result = mpg123_read(handle, buffer, sizeof buffer, &done);
            // The bytes are read as 16-bit samples in host byte order, the same way ReadPcm reads
            // the output file; done / 2 turns bytes into samples and drops an odd trailing byte.
            const auto* s = reinterpret_cast<const std::int16_t*>(buffer);
            samples.insert(samples.end(), s, s + done / 2);
        } while (result == MPG123_OK || result == MPG123_NEW_FORMAT);
        mpg123_close(handle);
    }
    // The handle is deleted whether or not the open worked.
    mpg123_delete(handle);
    return samples;
}

std::vector<std::int16_t> ReadPcm(const QString& file)
{
    QFile f(file);
    // A missing output file reads as no samples, which cannot equal the decoded tone.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = f.readAll();
    // An odd last byte is dropped by the halving, just as in DecodeDirectly.
    std::vector<std::int16_t> samples(static_cast<size_t>(bytes.size()) / 2);
    memcpy(samples.data(), bytes.constData(), samples.size() * 2);
    return samples;
}

// Each test gets a new temporary folder for its output file and a new player loaded from the built
// module.
class DecoderModuleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps gtest from running the test body.
        ASSERT_TRUE(dir.isValid());
        player.SetPathToDLL(kModuleFolder);
        player.SetUseTimer(true);
        player.SetTimerFreq(20);
        // Counts end events over the whole test; WaitForEnds compares against this running total.
        player.OnPlayEnd = [this](QObject*) { ++ends; };
        // The path, timer settings and end handler are all set before the library loads.
        player.LoadMPEGLibrary();
    }
    void UsePcmFile()
    {
        player.SetOutFilename(pcmPath());
        player.SetOutputDevice(TOutputDevice::pcmfile);
    }
    QString pcmPath() const { return dir.filePath("out.pcm"); }
    // qWaitFor keeps the event loop running while it polls, so end events delivered through it can
    // arrive; it gives up after 60 seconds. A second play must wait for a total of 2.
    bool WaitForEnds(int count) { return QTest::qWaitFor([&] { return ends == count; }, 60000); }

    QTemporaryDir dir;
    TMPEGPlayer player;
    int ends = 0;
};

TEST_F(DecoderModuleTest, PcmFileHoldsTheSamplesLibmpg123DecodesAndTheEndIsFlagged)
{
    long rate = 0;
    int channels = 0;
    const std::vector<std::int16_t> expected = DecodeDirectly(kTone, rate, channels);
    // These asserts pin the test file to a mono 22050 Hz tone of more than 20000 samples, so the
    // comparisons below are meaningful.
    ASSERT_EQ(rate, 22050);
    ASSERT_EQ(channels, 1);
    ASSERT_GT(expected.size(), 20000u);

    UsePcmFile();
    player.SetStreamName(kTone);
    player.Play();
    // Lengths and positions are milliseconds of sound.
    EXPECT_EQ(player.StreamLength(), static_cast<int>(expected.size() * 1000 / rate));
    ASSERT_TRUE(WaitForEnds(1));
    EXPECT_FALSE(player.Playing());
    EXPECT_NE(player.GetPlayerMode(), kMpegModePlaying);
    EXPECT_EQ(ReadPcm(pcmPath()), expected);

    // Played again without closing: the module restarts from the beginning.
    QFile::remove(pcmPath());
    player.Play();
    EXPECT_EQ(player.PlayedXTimes(), 3);
    // ends is cumulative, so the second end makes it 2.
    ASSERT_TRUE(WaitForEnds(2));
    EXPECT_EQ(ReadPcm(pcmPath()), expected);
    player.Close();
    EXPECT_EQ(player.GetPlayerMode(), kMpegModeClosed);
}

// A track handed over as its bytes (read off the main thread) plays from them
// the samples its file gives, without the file: here its name names nothing. Empty bytes fail at Open as an unreadable file.
TEST_F(DecoderModuleTest, TrackHandedOverAsItsBytesPlaysWithoutItsFile)
{
    long rate = 0;
    int channels = 0;
    const std::vector<std::int16_t> expected = DecodeDirectly(kTone, rate, channels);
    QFile tone(kTone);
    ASSERT_TRUE(tone.open(QIODevice::ReadOnly));
    UsePcmFile();
    // This name points into a folder that does not exist, so the samples can only come from the
    // bytes handed over.
    player.SetStreamName(dir.filePath("gone/tone.mp3"));
    // The bytes are read here on the test's own thread and shared as const with the player.
    player.SetStreamBytes(std::make_shared<const QByteArray>(tone.readAll()));
    player.Play();
    EXPECT_EQ(player.StreamLength(), static_cast<int>(expected.size() * 1000 / rate));
    ASSERT_TRUE(WaitForEnds(1));
    EXPECT_EQ(ReadPcm(pcmPath()), expected);
    player.Close();

    player.SetStreamBytes(std::make_shared<const QByteArray>());
    // An empty buffer is refused at Open with code 3, the same code the next test expects for
    // unreadable files.
    EXPECT_EQ(Raised([&] { player.Open(); }).ErrorCode, 3);
    // Back to the file by its name.
    player.SetStreamName(kTone);
    // Clearing the bytes makes Open use the stream name again; Opened confirms the file was found.
    player.SetStreamBytes(nullptr);
    player.Open();
    EXPECT_TRUE(player.Opened());
    player.Close();
}

TEST_F(DecoderModuleTest, UnreadableStreamsFailAtOpen)
{
    // A corrupt file, a file that does not exist and a folder must all fail the same way.
    for (const QString& file : {QStringLiteral(IMAGESAVER_TEST_DATA "/music/broken.mp3"),
                                QStringLiteral(IMAGESAVER_TEST_DATA "/music/missing.mp3"),
                                QStringLiteral(IMAGESAVER_TEST_DATA "/music")}) {
        player.SetStreamName(file);
        const TMPEGError error = Raised([&] { player.Open(); });
        EXPECT_EQ(error.ErrorCode, 3) << file.toStdString();
        // Code 3 carries this message text.
        EXPECT_EQ(error.Message().toStdString(), "Input stream error");
        EXPECT_FALSE(player.Opened());
    }
}

// An endless stream read through the stream events keeps the module playing
// until it is told to stop: pause, resume, stop and close end its thread.
TEST_F(DecoderModuleTest, EndlessStreamPausesStopsAndCloses)
{
    QFile tone(kTone);
    ASSERT_TRUE(tone.open(QIODevice::ReadOnly));
    const QByteArray bytes = tone.readAll();
    // The read position lives in the test; the read handler advances it, and the open handler also
    // passes its address on as the stream context.
    qsizetype offset = 0;
    int opens = 0, closes = 0;
    player.SetFromStream(true);
    // Marking the stream non-seekable means the module gets its data only through reads.
    player.OnOpenStream = [&](bool& nonseekable, void*& context) {
        nonseekable = true;
        context = &offset;
        ++opens;
    };
    player.OnCloseStream = [&](void*) { ++closes; };
    // Reading wraps around the file modulo its size, so the stream never ends. At 256 bytes per
    // call with a 2 ms pause, at most about 128 KB of MP3 arrive per second.
    player.OnReadStream = [&](void*, void* buffer, std::int32_t wanted, std::int32_t& got, bool& res) {
        // Small pieces, slowly, so the unpaced file output stays small.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        // A read never returns more than the module asked for.
        got = std::min<std::int32_t>(wanted, 256);
        for (std::int32_t i = 0; i < got; ++i)
            static_cast<char*>(buffer)[i] = bytes[(offset + i) % bytes.size()];
        offset += got;
        res = true;
    };
    UsePcmFile();
    player.Play();
    // Play opens the stream exactly once.
    EXPECT_EQ(opens, 1);
    EXPECT_EQ(player.GetPlayerMode(), kMpegModePlaying);
    // Pause(true) pauses, and Play afterwards resumes rather than starting again.
    player.Pause(true);
    EXPECT_EQ(player.GetPlayerMode(), kMpegModePaused);
    player.Play();
    EXPECT_EQ(player.GetPlayerMode(), kMpegModePlaying);
    // A growing position shows the decoder really ran after the resume.
    EXPECT_TRUE(QTest::qWaitFor([&] { return player.GetCurrentPos() > 0; }, 60000));
    player.Stop();
    EXPECT_EQ(player.GetPlayerMode(), kMpegModeStopped);
    // The size is taken right after Stop and again 50 ms later; a change would mean the module's
    // thread still writes.
    const qint64 written = QFileInfo(pcmPath()).size();
    EXPECT_GT(written, 0);
    QTest::qWait(50);
    EXPECT_EQ(QFileInfo(pcmPath()).size(), written);  // nothing plays after Stop
    player.Close();
    // Close calls the close handler once, and because the stream never ends no end event is
    // raised.
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(ends, 0);
}

// The module's thread writes the end flag into the player and reads through
// its events: a player destroyed while playing stops and closes such a stream.
TEST_F(DecoderModuleTest, PlayerDestroyedWhilePlayingLeavesNoThreadBehind)
{
    QFile tone(kTone);
    ASSERT_TRUE(tone.open(QIODevice::ReadOnly));
    const QByteArray bytes = tone.readAll();
    qsizetype offset = 0;
    int closes = 0;
    // The player is held in a unique_ptr so that it can be destroyed in the middle of playing.
    auto doomed = std::make_unique<TMPEGPlayer>();
    doomed->SetPathToDLL(kModuleFolder);
    doomed->LoadMPEGLibrary();
    doomed->SetFromStream(true);
    // The context is left as the player gives it; only the stream kind is set.
    doomed->OnOpenStream = [](bool& nonseekable, void*&) { nonseekable = true; };
    doomed->OnCloseStream = [&](void*) { ++closes; };
    doomed->OnReadStream = [&](void*, void* buffer, std::int32_t wanted, std::int32_t& got, bool& res) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        got = std::min<std::int32_t>(wanted, 256);
        for (std::int32_t i = 0; i < got; ++i)
            static_cast<char*>(buffer)[i] = bytes[(offset + i) % bytes.size()];
        offset += got;
        res = true;
    };
    doomed->SetOutFilename(pcmPath());
    doomed->SetOutputDevice(TOutputDevice::pcmfile);
    doomed->Play();
    ASSERT_EQ(doomed->GetPlayerMode(), kMpegModePlaying);
    // Destroying it here happens while the module's thread is still reading through its handlers.
    doomed.reset();
    // The close handler runs during destruction, before reset returns.
    EXPECT_EQ(closes, 1);
    // The fixture's player loaded the same module file, and the module's mode is read through it
    // after the other player is gone.
    EXPECT_EQ(player.GetPlayerMode(), kMpegModeClosed);
    const qint64 written = QFileInfo(pcmPath()).size();
    QTest::qWait(50);
    // An unchanged output size 50 ms later means no thread writes after destruction.
    EXPECT_EQ(QFileInfo(pcmPath()).size(), written);
}

// Unloading the module while its thread plays ends the thread first.
TEST(DecoderModuleUnload, UnloadWhilePlayingJoinsTheThread)
{
    const QByteArray path = QFile::encodeName(kModuleFolder + "/" + kMpegLibraryFileName);
    // If some earlier test already loaded the module, dlclose below would not unload it, so the
    // test skips; the dlclose here drops the reference that this NOLOAD call took.
    if (void* loaded = dlopen(path.constData(), RTLD_NOW | RTLD_NOLOAD)) {
        dlclose(loaded);
        GTEST_SKIP() << "the module is already loaded in this process";
    }
    QTemporaryDir dir;
    // Loaded privately, so the functions are reached only through dlsym.
    void* module = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    auto init = reinterpret_cast<MpegInitFn>(dlsym(module, "init"));
    auto open = reinterpret_cast<MpegOpenFn>(dlsym(module, "Open"));
    auto setOutput = reinterpret_cast<MpegSetOutputDeviceFn>(dlsym(module, "SetOutputDevice"));
    auto play = reinterpret_cast<MpegPlayFn>(dlsym(module, "Play"));
    auto mode = reinterpret_cast<MpegGetPlayerModeFn>(dlsym(module, "GetPlayerMode"));
    ASSERT_TRUE(init && open && setOutput && play && mode);
    // init answers 1 when it succeeds.
    ASSERT_EQ(init(), 1);
    // An endless silent stream of MPEG frames, read slowly.
    static QByteArray bytes;
    QFile tone(kTone);
    ASSERT_TRUE(tone.open(QIODevice::ReadOnly));
    bytes = tone.readAll();
    // Atomic because the module's thread advances it while the test thread reads it.
    static std::atomic<qsizetype> offset{0};
    auto openProc = [](void*, std::uint8_t* nonseekable, void** context) {
        *nonseekable = 1;
        *context = nullptr;
    };
    auto closeProc = [](void*, void*) {};
    // Restart reports failure, and seek and size both answer -1, leaving only plain reads.
    auto restartProc = [](void*, void*, std::uint8_t* ok) { *ok = 0; };
    auto readProc = [](void*, void*, void* buffer, std::int32_t wanted, std::int32_t* got, std::uint8_t* ok) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        *got = std::min<std::int32_t>(wanted, 256);
        for (std::int32_t i = 0; i < *got; ++i)
            static_cast<char*>(buffer)[i] = bytes[(offset + i) % bytes.size()];
        offset += *got;
        *ok = 1;
    };
    auto seekProc = [](void*, void*, std::int32_t, std::int32_t, std::int32_t* result) { *result = -1; };
    auto sizeProc = [](void*, void*, std::int32_t* result) { *result = -1; };
    // A null name with stream flag 1 makes the module read through the handlers; the null last
    // argument comes back as their first parameter.
    open(nullptr, 1, openProc, closeProc, restartProc, readProc, seekProc, sizeProc, nullptr);
    const QByteArray out = QFile::encodeName(dir.filePath("out.pcm"));
    setOutput(kMpegDevicePcmFile, out.constData());
    std::uint8_t ended = 0;
    // Play answers 0 on success and keeps the address of ended as the flag it sets when the stream
    // finishes.
    ASSERT_EQ(play(0, 0, &ended), 0);
    EXPECT_EQ(mode(), kMpegModePlaying);
    // dlclose must succeed and a NOLOAD open must then find nothing, so the module is really gone
    // from the process.
    EXPECT_EQ(dlclose(module), 0);
    EXPECT_EQ(dlopen(path.constData(), RTLD_NOW | RTLD_NOLOAD), nullptr);
    const qsizetype readSoFar = offset;
    QTest::qWait(50);
    // A frozen offset shows that no read happened after the unload; the endless stream never set
    // the end flag.
    EXPECT_EQ(offset, readSoFar);  // nothing reads any more
    EXPECT_EQ(ended, 0);
}

TEST_F(DecoderModuleTest, UnwritableOutputFileIsAnOutputDeviceFailure)
{
    // The folder does not exist, so the output file cannot be created and Play fails with code 5.
    player.SetOutFilename(dir.filePath("no/such/folder/out.pcm"));
    player.SetOutputDevice(TOutputDevice::pcmfile);
    player.SetStreamName(kTone);
    const TMPEGError error = Raised([&] { player.Play(); });
    EXPECT_EQ(error.ErrorCode, 5);
    EXPECT_EQ(error.Message().toStdString(), "Output device failure");
    EXPECT_FALSE(player.Playing());
    EXPECT_NE(player.GetPlayerMode(), kMpegModePlaying);
}

TEST_F(DecoderModuleTest, DefaultOutputWithoutSoundServerFailsQuietly)
{
    // With a sound device present the default output could succeed without any server, so the test
    // runs only without one.
    if (QFileInfo::exists(QStringLiteral("/dev/snd")))
        GTEST_SKIP() << "this machine has a sound card";
    // PULSE_SERVER names a socket that nothing listens on; it is cleared right after Play so later
    // tests do not see it.
    qputenv("PULSE_SERVER", QFile::encodeName("unix:" + dir.filePath("no-server")));
    player.SetStreamName(kTone);
    const TMPEGError error = Raised([&] { player.Play(); });
    qunsetenv("PULSE_SERVER");
    EXPECT_EQ(error.ErrorCode, 5);
    EXPECT_FALSE(player.Playing());
    // After the failed Play the stream stays opened.
    EXPECT_EQ(player.GetPlayerMode(), kMpegModeOpened);
}

TEST_F(DecoderModuleTest, DefaultOutputPlaysIntoTheSoundServerUntilStopped)
{
    // The server runs with its files in the temporary folder; without one the test skips.
    NullSinkServer server(dir.path());
    if (!server.ready)
        GTEST_SKIP() << "no PulseAudio server could be started";
    qputenv("PULSE_SERVER", QFile::encodeName("unix:" + server.socket));
    player.SetStreamName(kTone);
    player.Play();
    // The null sink takes the sound in real time, so one second of music is
    // still playing right after the start.
    EXPECT_EQ(player.GetPlayerMode(), kMpegModePlaying);
    // Each line of the short listing is one client stream, so exactly one line means one play
    // stream is connected.
    const auto inputs = server.Run({"list", "short", "sink-inputs"});
    ASSERT_TRUE(inputs.has_value());
    EXPECT_EQ(inputs->trimmed().split('\n', Qt::SkipEmptyParts).size(), 1) << inputs->toStdString();
    player.Stop();
    player.Close();
    // After Close the listing must become empty within 10 seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.Run({"list", "short", "sink-inputs"}) == QString(); },
                                10000));
    // Played to the end, the end event follows.
    player.Play();
    EXPECT_TRUE(WaitForEnds(1));
    player.Close();
    qunsetenv("PULSE_SERVER");
}

// A sound server that takes nothing more (here: a stopped one) holds the
// module's writes. Stopping and closing the play does not wait for it; the
// module lets go of the server once the server answers again.
TEST_F(DecoderModuleTest, StopDoesNotWaitForASoundServerThatTakesNothing)
{
    NullSinkServer server(dir.path());
    if (!server.ready)
        GTEST_SKIP() << "no PulseAudio server could be started";
    qputenv("PULSE_SERVER", QFile::encodeName("unix:" + server.socket));
    QFile tone(kTone);
    ASSERT_TRUE(tone.open(QIODevice::ReadOnly));
    PlayEndlessly(player, tone.readAll());
    player.Play();
    ASSERT_EQ(player.GetPlayerMode(), kMpegModePlaying);
    const pid_t pid = static_cast<pid_t>(server.server.processId());
    // SIGSTOP freezes the server process, so it stops taking the module's writes.
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    QTest::qWait(300);  // the module's writes now wait for the server
    // Stop and Close must return while the server is still frozen.
    player.Stop();
    player.Close();
    EXPECT_EQ(player.GetPlayerMode(), kMpegModeClosed);
    ::kill(pid, SIGCONT);
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.Run({"list", "short", "sink-inputs"}) == QString(); },
                                10000));
    qunsetenv("PULSE_SERVER");
}

}  // namespace

}  // namespace imagesaver::music
