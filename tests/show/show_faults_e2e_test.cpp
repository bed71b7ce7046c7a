// The real program under faults: files that vanish or shrink while the show
// runs, a preview whose host window goes away mid-transition, no decoder
// module, no sound server, and an X server that dies. In each case the show
// either carries on or ends cleanly, and without a word on the terminal.
#include "../support/null_sink_server.h"
#include "../support/private_x_server.h"
#include "show_e2e_fixture.h"

namespace {

using namespace show_e2e;

const QColor kBlue(20, 40, 220);

class ShowFaults : public ShowEndToEnd {
protected:
    void SetUp() override
    {
        ShowEndToEnd::SetUp();
        if (IsSkipped())
            return;
        QImage picture(640, 480, QImage::Format_RGB32);
        picture.fill(kBlue);
        ASSERT_TRUE(picture.save(dir_.filePath("blue.png")));
        log_ = dir_.filePath("show.log");
    }

    QString Log() const
    {
        QFile file(log_);
        return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
    }
    int Count(const QString& text) const { return static_cast<int>(Log().count(text)); }
    int Transitions() const { return Count(QStringLiteral(": style ")); }

    void Terminate(QProcess* show)
    {
        ASSERT_EQ(show->state(), QProcess::Running) << Log().toStdString();
        ::kill(static_cast<pid_t>(show->processId()), SIGTERM);
        EXPECT_TRUE(Ends(show));
    }

    QString log_;
};

TEST_F(ShowFaults, PreviewWhoseHostGoesAwayMidTransitionEnds)
{
    // The slowest effect speed: a transition lasts seconds in the preview.
    WriteSettings({"EffectSpeed=5"}, {dir_.filePath("red.png"), dir_.filePath("blue.png")});
    const Window host = CreateHostWindow(QSize(320, 240));
    QProcess* preview = Start({"/p", QString::number(host)}, {}, log_);
    ASSERT_TRUE(WaitUntil([&] { return Transitions() >= 2; }, kPatientMs)) << Log().toStdString();
    ASSERT_LT(Count("transition complete"), Transitions()) << "no transition under way";
    DestroyHostWindow(host);
    EXPECT_TRUE(Ends(preview)) << Log().toStdString();
}

TEST_F(ShowFaults, PictureDeletedAfterTheCatalogueIsSkipped)
{
    const QString blue = dir_.filePath("blue.png");
    WriteSettings({}, {dir_.filePath("red.png"), blue});
    QProcess* show = Start({"/s"}, {}, log_);
    ASSERT_TRUE(WaitUntil([&] { return Transitions() >= 1; }, kPatientMs)) << Log().toStdString();
    ASSERT_TRUE(QFile::remove(blue));
    const int before = Transitions();
    EXPECT_TRUE(WaitUntil([&] { return Transitions() >= before + 3; }, kPatientMs)) << Log().toStdString();
    EXPECT_GE(Count(blue + " does not exist"), 1) << Log().toStdString();
    EXPECT_TRUE(ShowsPicture());
    Terminate(show);
}

TEST_F(ShowFaults, MusicFilesThatShrinkOrVanishMidShowLeaveTheShowRunning)
{
    ASSERT_TRUE(QDir().mkpath(dir_.filePath("pulse")));
    NullSinkServer server(dir_.filePath("pulse"));
    if (!server.ready)
        GTEST_SKIP() << "no PulseAudio server could be started";
    const QString first = dir_.filePath("first.mp3");
    const QString second = dir_.filePath("second.mp3");
    ASSERT_TRUE(QFile::copy(IMAGESAVER_TEST_DATA "/music/tone.mp3", first));
    ASSERT_TRUE(QFile::copy(IMAGESAVER_TEST_DATA "/music/tone.mp3", second));
    WriteSettings({"PlayMusic=1", "LoopMusic=1"}, {},
                  "[Music]\n" + QFile::encodeName(first) + "=1\n" + QFile::encodeName(second) + "=1\n");
    QProcess* show = Start({"/s"}, {"PULSE_SERVER=unix:" + server.socket}, log_);
    const auto playing = [&] {
        const std::optional<QString> inputs = server.Run({"list", "short", "sink-inputs"});
        return inputs && !inputs->trimmed().isEmpty();
    };
    ASSERT_TRUE(WaitUntil(playing, kPatientMs)) << Log().toStdString();

    // The track being played is cut to a stub, the next one is deleted.
    ASSERT_TRUE(QFile::resize(first, 100));
    ASSERT_TRUE(QFile::remove(second));
    const int before = Transitions();
    EXPECT_TRUE(WaitUntil([&] { return Transitions() >= before + 3; }, kPatientMs)) << Log().toStdString();
    Terminate(show);
}

TEST_F(ShowFaults, NoDecoderModuleOrNoSoundServerIsSilent)
{
    // The MP3 plays through the decoder module, the WAV through Qt's media
    // player (and whatever sound back end it probes).
    ASSERT_TRUE(QFile::copy(IMAGESAVER_TEST_DATA "/music/tone.mp3", dir_.filePath("tone.mp3")));
    ASSERT_TRUE(QFile::copy(IMAGESAVER_TEST_DATA "/music/tone.wav", dir_.filePath("tone.wav")));
    const QByteArray mp3Music = "[Music]\n" + QFile::encodeName(dir_.filePath("tone.mp3")) + "=1\n";
    const QByteArray wavMusic = "[Music]\n" + QFile::encodeName(dir_.filePath("tone.wav")) + "=1\n";
    WriteSettings({"PlayMusic=1", "LoopMusic=1"}, {}, mp3Music);
    // A copy of the program in a folder of its own has no decoder module
    // beside it.
    const QString alone = dir_.filePath("alone");
    ASSERT_TRUE(QDir().mkpath(alone));
    ASSERT_TRUE(QFile::copy(program_, alone + "/TestSaver"));
    ASSERT_TRUE(QFile::copy(dir_.filePath("TestSaver.002"), alone + "/TestSaver.002"));

    const QString noServer = "PULSE_SERVER=unix:" + dir_.filePath("no-sound-server");
    struct Case {
        const char* name;
        QString program;
        QStringList environment;
        QByteArray music;
    };
    for (const Case& c : {Case{"no decoder module", alone + "/TestSaver", {"IMAGESAVER_DEBUG=0"}, mp3Music},
                          Case{"MP3, no sound server", QString(), {"IMAGESAVER_DEBUG=0", noServer}, mp3Music},
                          Case{"WAV, no sound server", QString(), {"IMAGESAVER_DEBUG=0", noServer}, wavMusic}}) {
        SCOPED_TRACE(c.name);
        WriteSettings({"PlayMusic=1", "LoopMusic=1"}, {}, c.music);
        QProcess* show = Start({"/s"}, c.environment, log_, c.program);
        EXPECT_TRUE(ShowsPicture());
        QThread::msleep(1500);  // the music has been tried by now
        Terminate(show);
        EXPECT_EQ(Log(), QString());
    }
}

// A signal may come at any moment of start-up, also while the first track
// (a WAV: Qt's media player) is being opened: the show still ends, and
// releases its lock for the next start.
TEST_F(ShowFaults, SignalDuringStartUpWithMusicEndsTheShow)
{
    ASSERT_TRUE(QFile::copy(IMAGESAVER_TEST_DATA "/music/tone.wav", dir_.filePath("tone.wav")));
    WriteSettings({"PlayMusic=1", "LoopMusic=1"}, {},
                  "[Music]\n" + QFile::encodeName(dir_.filePath("tone.wav")) + "=1\n");
    const QStringList quiet = {"IMAGESAVER_DEBUG=0", "PULSE_SERVER=unix:" + dir_.filePath("no-sound-server")};
    for (int delayMs = 0; delayMs <= 600; delayMs += 40) {
        SCOPED_TRACE(delayMs);
        QProcess* show = Start({"/s"}, quiet, log_);
        QThread::msleep(delayMs);
        if (show->state() == QProcess::Running)
            ::kill(static_cast<pid_t>(show->processId()), SIGTERM);
        ASSERT_TRUE(show->waitForFinished(kPatientMs)) << "still running";
    }
}

TEST_F(ShowFaults, LostXServerEndsTheShowQuietly)
{
    // A private X server for each case, killed at a different moment of the
    // show (starting up, transitions under way).
    for (const int delayMs : {400, 1700, 3100}) {
        SCOPED_TRACE(delayMs);
        if (!PrivateXServer::Installed())
            GTEST_SKIP() << "Xvfb is not installed";
        PrivateXServer server("640x480x24", {}, 120);
        ASSERT_TRUE(server.ready);

        QProcess* show = Start({"/s"}, {"DISPLAY=" + server.name, "IMAGESAVER_DEBUG=0"}, log_);
        QThread::msleep(delayMs);
        server.Kill();
        ASSERT_TRUE(show->state() == QProcess::NotRunning || show->waitForFinished(kPatientMs)) << "still running";
        EXPECT_EQ(show->exitStatus(), QProcess::NormalExit) << "crashed";
        EXPECT_EQ(show->exitCode(), 1);
        // A server gone before the program first looked for it is the one
        // case the user is told of (a slow start on a loaded machine).
        const QString log = Log();
        if (log != "imagesaver: cannot reach the X display " + server.name + "\n")
            EXPECT_EQ(log, QString());
    }
}

}  // namespace
