// A second start of the program, in any mode, ends at once and shows nothing.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include "platform/instance_lock.h"
#include "temp_tree.h"

// Last: Xlib's macros (None, Status) would clash with the headers above.
#include <X11/Xlib.h>

namespace {

struct TRun {
    int ExitCode = -1;
    QByteArray Output;
};

const QString kProgram = QStringLiteral(IMAGESAVER_BINARY_DIR "/bin/imagesaver");

// `changes`: "NAME=VALUE" sets a variable, "NAME" alone removes it.
TRun RunProgram(const QStringList& arguments, const QString& runtimeFolder, const QString& configFolder,
               const QStringList& changes = {}, const QString& executable = kProgram)
{
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeFolder);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configFolder);
    environment.remove(QStringLiteral("XSCREENSAVER_WINDOW"));
    environment.remove(QStringLiteral("IMAGESAVER_DEBUG"));
    for (const QString& change : changes) {
        if (change.contains(QLatin1Char('=')))
            environment.insert(change.section(QLatin1Char('='), 0, 0), change.section(QLatin1Char('='), 1));
        else
            environment.remove(change);
    }
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(executable, arguments);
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
    ASSERT_EQ(imagesaver::platform::AcquireInstanceLock(), imagesaver::platform::TInstanceLockResult::ilAcquired);  // this test is the first instance
    tree.Folder(QStringLiteral("Photos"));

    // A start a host made ends silently; XScreenSaver's window arguments let
    // only the show run beside another instance, never a second dialog,
    // preview or password change. A person who asked for the dialog or a
    // show for one run is told why nothing happens, and what holds the lock
    // (this test's process) and how to end it.
    const QString window = QStringLiteral("-window-id");
    const QString pid = QString::number(QCoreApplication::applicationPid());
    // (What the holder runs is read from its arguments, which are this test's.)
    const QRegularExpression told(QStringLiteral("^imagesaver: Image Saver is already running \\((.+, )?process %1\\); "
                                                 "close it first, or end it with \"kill %1\"\n$")
                                      .arg(pid));
    const QRegularExpression silent(QStringLiteral("^$"));
    const struct {
        QStringList Arguments;
        int ExitCode;
        const QRegularExpression& Output;
    } starts[] = {
        {{QStringLiteral("/s")}, 0, silent},
        {{QStringLiteral("/p"), QStringLiteral("0")}, 0, silent},
        {{QStringLiteral("/c"), window, QStringLiteral("1234")}, 0, silent},
        {{QStringLiteral("/p"), QStringLiteral("abc"), window, QStringLiteral("77")}, 0, silent},
        {{QStringLiteral("/a"), QStringLiteral("5"), QStringLiteral("--window-id=0x4d")}, 0, silent},
        {{QStringLiteral("--speed=3"), QStringLiteral("/c"), window, QStringLiteral("1234")}, 0, silent},
        {{QStringLiteral("/c")}, 1, told},
        {{}, 1, told},
        {{QStringLiteral("--pictures"), tree.Path(QStringLiteral("Photos"))}, 1, told},
    };
    for (const auto& start : starts) {
        // Without a display: the line alone (from a menu a box says it too).
        const TRun run = RunProgram(start.Arguments, runtime, tree.Path(QStringLiteral("config")),
                                    {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"});
        EXPECT_EQ(run.ExitCode, start.ExitCode) << start.Arguments.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(start.Output.match(QString::fromLocal8Bit(run.Output)).hasMatch()) << run.Output.toStdString();
    }

    // "imagesaver /s" typed at a terminal is told too; a host's /s is not.
    // (script(1) gives it a terminal.)
    const TRun typed = RunProgram({QStringLiteral("-qec"), kProgram + QStringLiteral(" /s"), QStringLiteral("/dev/null")},
                                  runtime, tree.Path(QStringLiteral("config")),
                                  {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}, QStringLiteral("script"));
    EXPECT_EQ(typed.ExitCode, 1);
    EXPECT_TRUE(told.match(QString::fromLocal8Bit(typed.Output).remove(QLatin1Char('\r'))).hasMatch())
        << typed.Output.toStdString();
}

// XScreenSaver's settings tool previews the saver in a small window while
// the user opens the saver's own settings: the preview keeps nobody out of
// the dialog.
TEST(SingleInstance, XScreenSaversSettingsPreviewLeavesTheDialogFree)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        GTEST_SKIP() << "no X display";
    const Window host = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 200, 150, 0, 0, 0);
    XMapWindow(display, host);
    XSync(display, False);

    TTempTree tree;
    const QString runtime = tree.Folder(QStringLiteral("run"));
    QProcess preview;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), tree.Path(QStringLiteral("config")));
    environment.insert(QStringLiteral("IMAGESAVER_DEBUG"), QStringLiteral("1"));
    environment.remove(QStringLiteral("XSCREENSAVER_WINDOW"));
    preview.setProcessEnvironment(environment);
    preview.setProcessChannelMode(QProcess::MergedChannels);
    preview.start(QStringLiteral(IMAGESAVER_BINARY_DIR "/bin/imagesaver"),
                  {QStringLiteral("-window-id"), QString::number(host)});
    // Once it has loaded its settings it is past the lock.
    QByteArray said;
    while (!said.contains("settings file") && preview.state() != QProcess::NotRunning && preview.waitForReadyRead(60000))
        said += preview.readAll();
    EXPECT_TRUE(said.contains("settings file")) << said.toStdString();

    // The dialog without a display: it takes the lock and says why it cannot
    // open, rather than that something runs already.
    const TRun dialog = RunProgram({QStringLiteral("/c")}, runtime, tree.Path(QStringLiteral("config")),
                                   {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"});
    EXPECT_EQ(dialog.ExitCode, 1);
    EXPECT_FALSE(dialog.Output.contains("already running")) << dialog.Output.toStdString();
    EXPECT_EQ(preview.state(), QProcess::Running);

    preview.terminate();
    if (!preview.waitForFinished(30000)) {
        preview.kill();
        preview.waitForFinished();
    }
    XDestroyWindow(display, host);
    XCloseDisplay(display);
}

// Started from a menu, nobody reads standard error: the dialog's second start
// says it in a message box as well.
TEST(SingleInstance, SecondDialogFromAMenuSaysItInABox)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "no X display";
    TTempTree tree;
    const QString runtime = tree.Folder(QStringLiteral("run"));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    ASSERT_EQ(imagesaver::platform::AcquireInstanceLock(), imagesaver::platform::TInstanceLockResult::ilAcquired);
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), tree.Path(QStringLiteral("config")));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(IMAGESAVER_BINARY_DIR "/bin/imagesaver"), {QStringLiteral("/c")});
    ASSERT_TRUE(program.waitForStarted());
    // The box waits for OK; Return presses it once it has the focus.
    const auto xdotool = [](const QStringList& arguments) {
        QProcess tool;
        tool.start(QStringLiteral("xdotool"), arguments);
        tool.waitForFinished(60000);  // "search --sync" waits for the box to come up
        return QString::fromLocal8Bit(tool.readAllStandardOutput()).trimmed();
    };
    const QString box = xdotool({"search", "--sync", "--onlyvisible", "--pid", QString::number(program.processId())})
                            .section(QLatin1Char('\n'), 0, 0);
    ASSERT_FALSE(box.isEmpty());
    QElapsedTimer trying;
    trying.start();
    while (program.state() != QProcess::NotRunning && trying.elapsed() < 60000) {
        xdotool({"windowfocus", "--sync", box});
        xdotool({"key", "Return"});
        program.waitForFinished(500);
    }
    EXPECT_EQ(program.state(), QProcess::NotRunning);
    EXPECT_EQ(program.exitCode(), 1);
    EXPECT_TRUE(program.readAllStandardError().contains("already running"));
    if (program.state() != QProcess::NotRunning) {
        program.kill();
        program.waitForFinished();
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
    ASSERT_EQ(imagesaver::platform::AcquireInstanceLock(), imagesaver::platform::TInstanceLockResult::ilAcquired);  // the first screen's show
    ASSERT_EQ(imagesaver::platform::AcquireInstanceSlot(QStringLiteral("orbitecscreensaverimage-windows"), 77),
              imagesaver::platform::TInstanceLockResult::ilAcquired);  // window 77 has its show already

    const struct {
        const char* Window;
        bool Runs;
    } screens[] = {{"77", false}, {"78", true}, {"0x4f", true}};
    for (const auto& screen : screens) {
        const TRun run = RunProgram({QStringLiteral("-window-id"), QLatin1String(screen.Window)}, runtime,
                                    tree.Path(QStringLiteral("config")), {"IMAGESAVER_DEBUG=1"});
        EXPECT_EQ(run.ExitCode, 0) << screen.Window;
        // A show that runs loads its settings first (and, its window not
        // existing, then ends quietly); a start turned away does nothing.
        EXPECT_EQ(run.Output.contains("settings file"), screen.Runs) << screen.Window << ": " << run.Output.toStdString();
    }
    EXPECT_EQ(QDir(runtime).entryList(QDir::Files | QDir::Hidden),
              (QStringList{QStringLiteral("orbitecscreensaverimage-windows.lock"), QStringLiteral("orbitecscreensaverimage.lock")}));
}

// XScreenSaver's settings tool runs its small preview (-window-id, which
// plays no music) and, on "Preview", a full-size show (-root) beside it: that
// one plays the music. A second screen of a show that plays music does not.
TEST(SingleInstance, TheFullSizePreviewBesideTheSmallOnePlaysTheMusic)
{
    TTempTree tree;
    const QString runtime = tree.Folder(QStringLiteral("run"));
    const QString music = tree.Folder(QStringLiteral("Music"));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    ASSERT_EQ(imagesaver::platform::AcquireInstanceLock(), imagesaver::platform::TInstanceLockResult::ilAcquired);  // the small preview
    const QStringList fullSize = {QStringLiteral("-root"), QStringLiteral("--music"), music};
    const auto start = [&] {
        // No such window: the show ends quietly once it has chosen.
        return RunProgram(fullSize, runtime, tree.Path(QStringLiteral("config")),
                          {"IMAGESAVER_DEBUG=1", "XSCREENSAVER_WINDOW=0x4f"});
    };
    const TRun beside = start();
    EXPECT_TRUE(beside.Output.contains("settings file")) << beside.Output.toStdString();  // it ran
    EXPECT_TRUE(beside.Output.contains("this show plays the music")) << beside.Output.toStdString();

    ASSERT_EQ(imagesaver::platform::AcquireInstanceLock(QStringLiteral("orbitecscreensaverimage-music")),
              imagesaver::platform::TInstanceLockResult::ilAcquired);  // a show on the first screen plays music
    const TRun secondScreen = start();
    EXPECT_TRUE(secondScreen.Output.contains("another show of this user plays the music"))
        << secondScreen.Output.toStdString();
}

// Started with standard error closed (`2>&-`), the program must not write
// its messages into the first file it opens: the lock file.
TEST(SingleInstance, ClosedStandardDescriptorsLeaveTheLockFileEmpty)
{
    TTempTree tree;
    const QString runtime = tree.Folder(QStringLiteral("run"));
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), tree.Path(QStringLiteral("config")));
    environment.insert(QStringLiteral("IMAGESAVER_DEBUG"), QStringLiteral("1"));
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XSCREENSAVER_WINDOW"})
        environment.remove(QString::fromLatin1(name));
    program.setProcessEnvironment(environment);
    program.setChildProcessModifier([] { ::close(2); });
    // The dialog without a display: it takes the lock, logs and says why it
    // cannot open.
    program.start(QStringLiteral(IMAGESAVER_BINARY_DIR "/bin/imagesaver"), {QStringLiteral("/c")});
    ASSERT_TRUE(program.waitForFinished(60000));
    EXPECT_EQ(program.exitCode(), 1);
    const QStringList files = QDir(runtime).entryList(QDir::Files | QDir::Hidden);
    ASSERT_FALSE(files.isEmpty());
    for (const QString& name : files)
        EXPECT_EQ(TTempTree::Read(runtime + name), QByteArray()) << name.toStdString();
}
