// The MPEG player against stand-in decoder modules that record their calls.
#include "music/mpeg_player.h"
#include "raised_error.h"

#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <dlfcn.h>
#include <gtest/gtest.h>

namespace imagesaver::music {

namespace {

QString FakeDir(const char* variant) { return QStringLiteral(FAKE_MODULES_DIR "/") + variant; }

class MpegPlayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The test opens the recording module through its own handle. The tests expect the log it
        // reads to show the player's calls, so the FakeLog and control functions reached here and
        // the module the player loads must share one state.
        const QByteArray path = (FakeDir("recording") + "/mpegdll.so").toUtf8();
        // RTLD_NOW resolves every symbol at load, so a module missing an export fails here rather
        // than at its first call.
        module = dlopen(path.constData(), RTLD_NOW);
        // A failed assert in SetUp skips the test body, but TearDown still runs, which is why it
        // checks module for null.
        ASSERT_NE(module, nullptr) << dlerror();
        fakeLog = reinterpret_cast<const char* (*)()>(dlsym(module, "FakeLog"));
        // The log is reset before the player loads the library. Clear at the end of SetUp then
        // drops the load's calls, so each test's Calls starts with the test's own first operation.
        reinterpret_cast<void (*)()>(dlsym(module, "FakeReset"))();
        player.SetPathToDLL(FakeDir("recording"));
        // The timer period set next is long enough that the tests drive ticks by hand with
        // TimerTick instead of waiting for the timer.
        player.SetUseTimer(true);
        player.SetTimerFreq(1000);
        player.LoadMPEGLibrary();
        player.SetStreamName("/music/a.mp3");
        Clear();
    }
    void TearDown() override
    {
        if (module)
            dlclose(module);
    }
    // Looks up a named export of the module and casts it to the caller's signature. That signature
    // must match the export, and an unknown name gives nullptr, which crashes at the call.
    template <typename Fn>
    Fn Control(const char* name)
    {
        return reinterpret_cast<Fn>(dlsym(module, name));
    }
    void Clear() { Control<void (*)()>("FakeReset")(); }
    // The calls since the last Clear, with or without the LastError reads.
    std::string Calls(bool withErrorReads = false)
    {
        // The log puts " ?" after each call where the player read LastError.
        QString text = QString::fromUtf8(fakeLog());
        // Without error reads, every " ?" is dropped, and so is a "?" at the very start. For
        // example "Stop ? Close ?" becomes "Stop Close".
        if (!withErrorReads)
            text = text.remove(QStringLiteral(" ?")).remove(QRegularExpression(QStringLiteral("^\\? ?")));
        return text.toStdString();
    }
    void EndStream() { Control<void (*)()>("FakeEndStream")(); }

    void* module = nullptr;
    const char* (*fakeLog)() = nullptr;
    TMPEGPlayer player;
};

// "/opt/lib" and "/opt/lib/" both give one separator. "C:" gives "C:mpegdll.so" and an empty
// folder gives the bare module name.
TEST(MpegLibraryPath, JoinsFolderAndModuleName)
{
    const struct {
        const char* folder;
        const char* file;
    } cases[] = {
        {"/opt/lib", "/opt/lib/mpegdll.so"},
        {"/opt/lib/", "/opt/lib/mpegdll.so"},
        {"C:", "C:mpegdll.so"},
        {"", "mpegdll.so"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TMPEGPlayer::LibraryFileFor(c.folder).toStdString(), c.file) << c.folder;
}

TEST(MpegLibraryLoad, FolderWithAndWithoutSeparatorLoads)
{
    // Both spellings of the folder must load. After loading, the position timer exists but stays
    // stopped until a play starts it.
    for (const QString& folder : {FakeDir("recording"), FakeDir("recording") + "/"}) {
        TMPEGPlayer player;
        player.SetPathToDLL(folder);
        EXPECT_NO_THROW(player.LoadMPEGLibrary()) << folder.toStdString();
        EXPECT_TRUE(player.LibraryLoaded());
        ASSERT_NE(player.PosTimer(), nullptr);
        EXPECT_FALSE(player.PosTimer()->isActive());
    }
}

// No SetPathToDLL call is made, so the path is left empty.
TEST(MpegLibraryLoad, EmptyPathFindsTheModuleBesideTheProgram)
{
    TMPEGPlayer player;
    EXPECT_NO_THROW(player.LoadMPEGLibrary());
    EXPECT_TRUE(player.LibraryLoaded());
}

// Each variant folder fails at a different step of the load, with its own message and code. A
// failed load also leaves the player unable to open anything.
TEST(MpegLibraryLoad, FailuresRaiseTheirMessagesAndLeaveNoLibrary)
{
    const struct {
        const char* variant;
        const char* message;
        int code;
    } cases[] = {
        {"nowhere", "Can't load MPEG library", 0},
        {"noseek", "MPEG library not loaded", 0},
        {"initfails", "Internal decoder error", 1},
    };
    for (const auto& c : cases) {
        TMPEGPlayer player;
        player.SetPathToDLL(FakeDir(c.variant));
        // Raised runs the call and returns the TMPEGError it throws.
        const TMPEGError error = Raised([&] { player.LoadMPEGLibrary(); });
        EXPECT_EQ(error.Message().toStdString(), c.message) << c.variant;
        EXPECT_EQ(error.ErrorCode, c.code) << c.variant;
        EXPECT_FALSE(player.LibraryLoaded()) << c.variant;
        // Every later operation finds no library.
        EXPECT_EQ(Raised([&] { player.Open(); }).Message().toStdString(), "MPEG library not loaded");
    }
}

// Every operation but Stop raises "not loaded" with code 0. Stop instead raises "Incorrect mode"
// with code 2, so its state check comes before the library check.
TEST(MpegPlayerWithoutLibrary, OperationsRaiseNotLoadedButStopChecksStateFirst)
{
    TMPEGPlayer player;
    player.SetStreamName("/music/a.mp3");
    for (auto op : std::initializer_list<std::function<void()>>{
             [&] { player.Open(); }, [&] { player.Play(); }, [&] { player.Close(); },
             [&] { player.Pause(true); }, [&] { player.Restart(); }, [&] { player.GetPlayerMode(); }}) {
        const TMPEGError error = Raised(op);
        EXPECT_EQ(error.Message().toStdString(), "MPEG library not loaded");
        EXPECT_EQ(error.ErrorCode, 0);
    }
    const TMPEGError stop = Raised([&] { player.Stop(); });
    EXPECT_EQ(stop.Message().toStdString(), "Incorrect mode");
    EXPECT_EQ(stop.ErrorCode, 2);
}

// Play with nothing open opens the stream itself. PlayedXTimes reaches 2 because Open counts 1 and
// Play adds 1. The final GetCurrentPos is the tick made as soon as the timer starts.
TEST_F(MpegPlayerTest, FirstPlayOpensThenSetsPriorityOutputAndPlays)
{
    player.Play();
    EXPECT_EQ(Calls(true), "Open(/music/a.mp3,0) ? GetLength ? SetPriority(0) ? SetOutputDevice(0,) ? "
                           "Play(0,0) ? GetCurrentPos ?");
    EXPECT_TRUE(player.Opened());
    EXPECT_TRUE(player.Playing());
    EXPECT_EQ(player.PlayedXTimes(), 2);
    EXPECT_EQ(player.StreamLength(), 1000);
    EXPECT_TRUE(player.PosTimer()->isActive());
}

// The end is only seen at a tick. After OnPlayEnd runs, the timer stops and PlayEnded is cleared,
// so a further tick reports no second end. The next Play restarts the stream instead of reopening
// it, and PlayedXTimes goes from 2 to 3.
TEST_F(MpegPlayerTest, EndIsSeenAtTheTickAndPlayThenRestarts)
{
    int ends = 0;
    player.OnPlayEnd = [&](QObject* sender) {
        EXPECT_EQ(sender, &player);
        ++ends;
    };
    player.Play();
    player.TimerTick(nullptr);
    EXPECT_EQ(ends, 0);
    EndStream();
    player.TimerTick(nullptr);
    EXPECT_EQ(ends, 1);
    EXPECT_FALSE(player.Playing());
    EXPECT_FALSE(player.PlayEnded());
    EXPECT_FALSE(player.PosTimer()->isActive());
    player.TimerTick(nullptr);
    EXPECT_EQ(ends, 1);

    Clear();
    player.Play();
    EXPECT_EQ(Calls(), "Restart GetCurrentPos");
    EXPECT_EQ(player.PlayedXTimes(), 3);
    EXPECT_TRUE(player.Playing());
}

// Here the timer runs at a short period, so the end is noticed by the timer itself while the event
// loop runs. The extra 60 wait checks that the handler runs only once.
TEST_F(MpegPlayerTest, EndReachesTheHandlerThroughTheEventLoop)
{
    TMPEGPlayer fast;
    fast.SetPathToDLL(FakeDir("recording"));
    fast.SetUseTimer(true);
    fast.SetTimerFreq(20);
    fast.LoadMPEGLibrary();
    fast.SetStreamName("/music/a.mp3");
    int ends = 0;
    fast.OnPlayEnd = [&](QObject*) { ++ends; };
    fast.Play();
    EndStream();
    EXPECT_TRUE(QTest::qWaitFor([&] { return ends == 1; }, 60000));
    QTest::qWait(60);
    EXPECT_EQ(ends, 1);
}

// With no OnPlayEnd set, PlayEnded stays true after the end until Restart clears it.
TEST_F(MpegPlayerTest, WithoutEndHandlerTheFlagStaysUntilRestart)
{
    player.Play();
    EndStream();
    player.TimerTick(nullptr);
    EXPECT_FALSE(player.Playing());
    EXPECT_TRUE(player.PlayEnded());
    player.Restart();
    EXPECT_FALSE(player.PlayEnded());
}

// A second Play while playing makes no module call. Play while paused resumes through Pause(1),
// just as Pause(true) pauses through Pause(0).
TEST_F(MpegPlayerTest, PlayWhilePlayingDoesNothingAndWhilePausedResumes)
{
    player.Play();
    Clear();
    player.Play();
    EXPECT_EQ(Calls(), "");
    player.Pause(true);
    EXPECT_EQ(Calls(), "Pause(0)");
    EXPECT_TRUE(player.Paused());
    Clear();
    player.Play();
    EXPECT_EQ(Calls(), "Pause(1)");
    EXPECT_FALSE(player.Paused());
    EXPECT_TRUE(player.Playing());
}

// Stop, Pause(true) and Restart raise code 2 before any Open, while Pause(false) does not raise.
// After the stream ends, Stop raises too, and the log shows it made no module call.
TEST_F(MpegPlayerTest, WrongStateCallsRaiseIncorrectMode)
{
    EXPECT_EQ(Raised([&] { player.Stop(); }).ErrorCode, 2);
    EXPECT_EQ(Raised([&] { player.Pause(true); }).ErrorCode, 2);
    EXPECT_EQ(Raised([&] { player.Restart(); }).ErrorCode, 2);
    EXPECT_NO_THROW(player.Pause(false));
    player.Play();
    EndStream();
    EXPECT_EQ(Raised([&] { player.Stop(); }).Message().toStdString(), "Incorrect mode");
    EXPECT_EQ(Calls(), "Open(/music/a.mp3,0) GetLength SetPriority(0) SetOutputDevice(0,) Play(0,0) "
                       "GetCurrentPos");
}

// Closing drops PlayedXTimes back to 0.
TEST_F(MpegPlayerTest, StopThenCloseReturnToReady)
{
    player.Play();
    Clear();
    player.Stop();
    player.Close();
    EXPECT_EQ(Calls(true), "Stop ? Close ?");
    EXPECT_FALSE(player.Opened());
    EXPECT_FALSE(player.Playing());
    EXPECT_EQ(player.PlayedXTimes(), 0);
}

// An empty stream name raises code 254 before any module call. A second Open closes the open
// stream first, and changing the stream name closes it as well.
TEST_F(MpegPlayerTest, OpenNeedsAStreamNameAndClosesAnOpenStreamFirst)
{
    player.SetStreamName(QString());
    const TMPEGError error = Raised([&] { player.Open(); });
    EXPECT_EQ(error.Message().toStdString(), "Can't play non-specified stream");
    EXPECT_EQ(error.ErrorCode, 254);
    EXPECT_EQ(Calls(), "");

    player.SetStreamName("/music/a.mp3");
    player.Open();
    EXPECT_EQ(player.PlayedXTimes(), 1);
    player.Open();
    player.SetStreamName("/music/b.mp3");  // closes the open stream
    EXPECT_EQ(Calls(), "Open(/music/a.mp3,0) GetLength Close Open(/music/a.mp3,0) GetLength Close");
    EXPECT_FALSE(player.Opened());
}

// FakeSetErrorAfter makes the module report the given code after the named call. The player then
// raises the message for that code and stays opened but not playing. The Close at the start of
// each case makes the next Play open afresh.
TEST_F(MpegPlayerTest, LibraryErrorsRaiseTheTableMessage)
{
    const struct {
        const char* after;
        int code;
        const char* message;
    } cases[] = {
        {"Play", 5, "Output device failure"},
        {"SetOutputDevice", 4, "Input stream is non-seekable"},
        {"SetPriority", 1, "Internal decoder error"},
    };
    for (const auto& c : cases) {
        player.Close();
        player.SetStreamName("/music/a.mp3");
        Control<void (*)(const char*, std::int32_t)>("FakeSetErrorAfter")(c.after, c.code);
        const TMPEGError error = Raised([&] { player.Play(); });
        EXPECT_EQ(error.Message().toStdString(), c.message) << c.after;
        EXPECT_EQ(error.ErrorCode, c.code) << c.after;
        EXPECT_FALSE(player.Playing()) << c.after;
        EXPECT_TRUE(player.Opened()) << c.after;
    }
    // Play refusing without an error code reports the table's first message.
    player.Close();
    // Play fails here without an error code, so the raised error carries code 0 and that code's
    // message.
    Control<void (*)(std::int32_t)>("FakeSetPlayResult")(1);
    const TMPEGError error = Raised([&] { player.Play(); });
    EXPECT_EQ(error.Message().toStdString(), "MPEG library not loaded");
    EXPECT_EQ(error.ErrorCode, 0);
}

// An Open that fails with code 3 leaves no stream counted as open.
TEST(MpegPlayerOpenError, InputStreamErrorLeavesTheStreamClosed)
{
    TMPEGPlayer player;
    player.SetPathToDLL(FakeDir("openerror"));
    player.LoadMPEGLibrary();
    player.SetStreamName("/music/a.mp3");
    const TMPEGError error = Raised([&] { player.Open(); });
    EXPECT_EQ(error.Message().toStdString(), "Input stream error");
    EXPECT_EQ(error.ErrorCode, 3);
    EXPECT_FALSE(player.Opened());
    EXPECT_EQ(player.PlayedXTimes(), 0);
}

// Choosing pcmfile is ignored until an output file name is set. Idle priority is sent as -15 as
// soon as it is set, and again after Open during Play.
TEST_F(MpegPlayerTest, OutputDeviceNeedsAFileNameFirst)
{
    player.SetOutputDevice(TOutputDevice::pcmfile);
    EXPECT_EQ(player.OutputDevice(), TOutputDevice::wavemapper);
    player.SetOutFilename("/tmp/out.pcm");
    player.SetOutputDevice(TOutputDevice::pcmfile);
    EXPECT_EQ(player.OutputDevice(), TOutputDevice::pcmfile);
    player.SetPlayerPriority(TPlayPriority::Idle);
    EXPECT_EQ(player.PlayerPriority(), TPlayPriority::Idle);
    player.Play();
    EXPECT_EQ(Calls(), "SetPriority(-15) Open(/music/a.mp3,0) GetLength SetPriority(-15) "
                       "SetOutputDevice(2,/tmp/out.pcm) Play(0,0) GetCurrentPos");
}

// A zero frequency turns UseTimer off. The timer never starts, GetCurrentPos is never called, and
// the player keeps reporting Playing after the stream ends.
TEST_F(MpegPlayerTest, TimerFreqZeroMeansTheEndIsNeverNoticed)
{
    TMPEGPlayer player;
    player.SetPathToDLL(FakeDir("recording"));
    player.SetUseTimer(true);
    player.SetTimerFreq(0);
    EXPECT_FALSE(player.UseTimer());
    player.LoadMPEGLibrary();
    player.SetStreamName("/music/a.mp3");
    Clear();
    int ends = 0;
    player.OnPlayEnd = [&](QObject*) { ++ends; };
    player.Play();
    EXPECT_FALSE(player.PosTimer()->isActive());
    EXPECT_EQ(Calls(), "Open(/music/a.mp3,0) GetLength SetPriority(0) SetOutputDevice(0,) Play(0,0)");
    EndStream();
    QTest::qWait(50);
    EXPECT_EQ(ends, 0);
    EXPECT_TRUE(player.Playing());
}

// Reports pair the position with the length read at Open. A position equal to the length is
// reported as it is, and one past it as 0. The later FakeSetLength(5000) is never seen.
TEST_F(MpegPlayerTest, PositionBeyondTheLengthReportsZero)
{
    std::vector<std::pair<int, int>> reports;
    player.OnPosUpdate = [&](std::int32_t pos, std::int32_t len) { reports.emplace_back(pos, len); };
    Control<void (*)(std::int32_t)>("FakeSetPosition")(400);
    player.Play();  // ticks once at once
    Control<void (*)(std::int32_t)>("FakeSetPosition")(1000);
    player.TimerTick(nullptr);
    Control<void (*)(std::int32_t)>("FakeSetLength")(5000);  // read only at Open
    Control<void (*)(std::int32_t)>("FakeSetPosition")(1001);
    player.TimerTick(nullptr);
    const std::vector<std::pair<int, int>> expected = {{400, 1000}, {1000, 1000}, {0, 1000}};
    EXPECT_EQ(reports, expected);
}

// With SetFromStream, Open passes no name and a 1. With no stream handlers set, the log records
// the player's fixed answers. With handlers set, their answers appear in the log, and the context
// given by OnOpenStream reaches the read and close handlers.
TEST_F(MpegPlayerTest, StreamCallbacksForwardToEventsOrAnswerFixedValues)
{
    player.SetFromStream(true);
    player.Open();
    EXPECT_EQ(Calls(), "Open(null,1) stream(ns=0,ctx=(nil),read=77:0:,seek=-1,size=-1,restart=0) GetLength");

    int token = 0;
    player.OnOpenStream = [&](bool& nonseekable, void*& context) {
        nonseekable = true;
        context = &token;
    };
    void* seen = nullptr;
    player.OnReadStream = [&](void* context, void* buffer, std::int32_t bytesToRead, std::int32_t& bytesRead,
                              bool& res) {
        seen = context;
        memcpy(buffer, "ABCD", 4);
        bytesRead = bytesToRead;
        res = true;
    };
    player.OnSeekStream = [](void*, std::int32_t numbytes, std::int32_t moveMethod, std::int32_t& res) {
        res = numbytes * 100 + moveMethod;
    };
    player.OnGetStreamSize = [](void*, std::int32_t& res) { res = 99; };
    player.OnRestartStream = [](void*, bool& res) { res = true; };
    void* closed = nullptr;
    player.OnCloseStream = [&](void* context) { closed = context; };
    Clear();
    player.Open();
    char context[32];
    // The token's address is formatted with %p so it matches how the log prints the context.
    std::snprintf(context, sizeof context, "%p", static_cast<void*>(&token));
    EXPECT_EQ(Calls(), std::string("Close Open(null,1) stream(ns=1,ctx=") + context
                           + ",read=4:1:ABCD,seek=1001,size=99,restart=1) GetLength");
    EXPECT_EQ(seen, &token);
    EXPECT_EQ(closed, &token);
}

}  // namespace

}  // namespace imagesaver::music
