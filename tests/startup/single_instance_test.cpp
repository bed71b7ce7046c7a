// A second start of the program, in any mode, ends at once and shows nothing.
#include <QProcess>
#include <QProcessEnvironment>

#include "platform/instance_lock.h"
#include "temp_tree.h"

namespace {

struct TRun {
    int ExitCode = -1;
    QByteArray Output;
};

TRun RunProgram(const QStringList& arguments, const QString& runtimeFolder, const QString& configFolder,
               bool debugLog = false)
{
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeFolder);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configFolder);
    environment.remove(QStringLiteral("XSCREENSAVER_WINDOW"));
    if (debugLog)
        environment.insert(QStringLiteral("IMAGESAVER_DEBUG"), QStringLiteral("1"));
    else
        environment.remove(QStringLiteral("IMAGESAVER_DEBUG"));
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QStringLiteral(IMAGESAVER_BINARY_DIR "/bin/imagesaver"), arguments);
    TRun run;
    if (!program.waitForFinished(60000)) {
        program.kill();
        program.waitForFinished();
        return run;
    }
    run.ExitCode = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -2;
    run.Output = program.readAll();
    return run;
}

}  // namespace

TEST(SingleInstance, SecondStartEndsAtOnce)
{
    TTempTree tree;
    const QString runtime = tree.Folder(QStringLiteral("run"));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    ASSERT_EQ(AcquireInstanceLock(), TInstanceLockResult::ilAcquired);  // this test is the first instance

    // XScreenSaver's window arguments let only the show run beside another
    // instance, never a second dialog, preview or password change.
    const QString window = QStringLiteral("-window-id");
    const QStringList starts[] = {
        {QStringLiteral("/c")}, {QStringLiteral("/s")}, {QStringLiteral("/p"), QStringLiteral("0")}, {},
        {QStringLiteral("/c"), window, QStringLiteral("1234")},
        {QStringLiteral("/p"), QStringLiteral("abc"), window, QStringLiteral("77")},
        {QStringLiteral("/a"), QStringLiteral("5"), QStringLiteral("--window-id=0x4d")},
        {QStringLiteral("--speed=3"), QStringLiteral("/c"), window, QStringLiteral("1234")},
    };
    for (const QStringList& arguments : starts) {
        const TRun run = RunProgram(arguments, runtime, tree.Path(QStringLiteral("config")));
        EXPECT_EQ(run.ExitCode, 0) << arguments.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(run.Output.isEmpty()) << run.Output.toStdString();
    }
}

TEST(SingleInstance, PasswordChangeWithoutParentEndsQuietly)
{
    TTempTree tree;
    const TRun run = RunProgram({QStringLiteral("/a"), QStringLiteral("abc")}, tree.Folder(QStringLiteral("run")),
                                tree.Path(QStringLiteral("config")));
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_TRUE(run.Output.isEmpty()) << run.Output.toStdString();
}

TEST(SingleInstance, EachXScreenSaverWindowGetsOneShowUnderOneLockFile)
{
    TTempTree tree;
    const QString runtime = tree.Folder(QStringLiteral("run"));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    ASSERT_EQ(AcquireInstanceLock(), TInstanceLockResult::ilAcquired);  // the first screen's show
    ASSERT_EQ(AcquireInstanceSlot(QStringLiteral("orbitecscreensaverimage-windows"), 77),
              TInstanceLockResult::ilAcquired);  // window 77 has its show already

    const struct {
        const char* Window;
        bool Runs;
    } screens[] = {{"77", false}, {"78", true}, {"0x4f", true}};
    for (const auto& screen : screens) {
        const TRun run = RunProgram({QStringLiteral("-window-id"), QLatin1String(screen.Window)}, runtime,
                                    tree.Path(QStringLiteral("config")), true);
        EXPECT_EQ(run.ExitCode, 0) << screen.Window;
        // A show that runs loads its settings first (and, its window not
        // existing, then ends quietly); a start turned away does nothing.
        EXPECT_EQ(run.Output.contains("settings file"), screen.Runs) << screen.Window << ": " << run.Output.toStdString();
    }
    EXPECT_EQ(QDir(runtime).entryList(QDir::Files | QDir::Hidden),
              (QStringList{QStringLiteral("orbitecscreensaverimage-windows.lock"), QStringLiteral("orbitecscreensaverimage.lock")}));
}
