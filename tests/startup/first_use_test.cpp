// The program as a new user meets it: help without a display, mistakes on the
// command line, and a new saver made from folders.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include "../support/full_disk.h"
#include "../support/xscreensaver_reader.h"
#include "platform/xscreensaver_programs.h"
#include "settings/settings_file.h"
#include "temp_tree.h"

namespace {

// ExitCode stays -1 when the run did not end within 30 s, and is -2 when it crashed. Neither
// collides with the 0, 1 and 2 the program returns.
struct TRun {
    int ExitCode = -1;
    QString Output;
    QString Errors;
};

// The built program (or a tool beside it) without any display.
TRun RunProgram(const QString& program, const QStringList& arguments, const QString& workFolder)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // With no display variables the program must answer help, version and mistakes headless.
    // Removing IMAGESAVER_DEBUG keeps the caller's setting out of the exact output compared.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "IMAGESAVER_DEBUG"})
        environment.remove(QString::fromLatin1(name));
    // HOME and the runtime folder point into the work folder, so "~/" paths and files such as
    // ~/.xscreensaver resolve inside the test's tree.
    environment.insert(QStringLiteral("HOME"), workFolder);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), workFolder);
    process.setProcessEnvironment(environment);
    // Relative arguments such as "Photos" resolve against the work folder.
    process.setWorkingDirectory(workFolder);
    process.start(program, arguments);
    TRun run;
    // After a timeout the process is killed and waited for, so none is left behind. The run
    // returns with ExitCode -1 and empty output.
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    // A crash is reported as -2, because exitCode() means nothing after an abnormal exit.
    run.ExitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    run.Output = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.Errors = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

// The build supplies IMAGESAVER_BINARY_DIR, so the test runs the program just built.
const QString kProgram = QStringLiteral(IMAGESAVER_BINARY_DIR "/bin/imagesaver");

}  // namespace

// Help and version exit 0, print to stdout only and need no display.
TEST(FirstUse, HelpAndVersionNeedNoDisplayAndMistakesEndWithStatusTwo)
{
    TTempTree tree;
    for (const char* option : {"--help", "-h"}) {
        const TRun help = RunProgram(kProgram, {QString::fromLatin1(option)}, tree.Path());
        EXPECT_EQ(help.ExitCode, 0) << option;
        EXPECT_TRUE(help.Output.startsWith(QLatin1String("Usage: imagesaver"))) << help.Output.toStdString();
        EXPECT_EQ(help.Errors, QString()) << option;
    }
    const TRun version = RunProgram(kProgram, {QStringLiteral("--version")}, tree.Path());
    EXPECT_EQ(version.ExitCode, 0);
    EXPECT_TRUE(version.Output.startsWith(QLatin1String("imagesaver (Image Saver) "))) << version.Output.toStdString();
    EXPECT_TRUE(version.Output.endsWith(QLatin1String("\nCopyright (C) 2026 Image Saver developers.\n"
                                                      "No licence has been granted yet; see the copyright file.\n")))
        << version.Output.toStdString();

    // Each mistake: one line that names it (options add where help is), status 2.
    tree.Write(QStringLiteral("Photos/beach.jpg"), "x");
    // Command-line mistakes end with this help line. Mistakes found in the file system, such as a
    // missing --pictures folder, do not.
    const QString help = QStringLiteral("Try 'imagesaver --help' for more information.\n");
    const struct {
        QStringList Arguments;
        // The expected stderr, compared whole. A saver's settings file is its name up to the first
        // '.' plus ".002", so "Trip.2019" would read "Trip.002" and "N.002" would read its own
        // link.
        QString Errors;
    } mistakes[] = {
        {{"--frobnicate"}, "imagesaver: unrecognized option '--frobnicate'\n" + help},
        {{"-v"}, "imagesaver: unknown mode or option '-v' (the modes are /s, /c, /p WINDOW and /a WINDOW)\n" + help},
        {{"/x"}, "imagesaver: unknown mode or option '/x' (the modes are /s, /c, /p WINDOW and /a WINDOW)\n" + help},
        {{"/s", "Photos"}, "imagesaver: unexpected argument 'Photos' after the mode '/s'\n" + help},
        {{"/s", "--interval", "soon"}, "imagesaver: invalid interval 'soon': give whole seconds, 0 or more\n" + help},
        {{"--new-saver", "x", "--name", "a/b", "--pictures", "."},
         "imagesaver: invalid saver name 'a/b': give a file name without '/'\n" + help},
        // Started through its link, a saver with an extension in its name
        // would read another saver's file, or its link itself.
        {{"--new-saver", "x", "--name", "Trip.2019", "--pictures", "."},
         "imagesaver: invalid saver name 'Trip.2019': it would read the settings file 'Trip.002'; give a name "
         "without '.'\n" + help},
        {{"--new-saver", "x", "--name", "N.002", "--pictures", "."},
         "imagesaver: invalid saver name 'N.002': it would read the settings file 'N.002'; give a name "
         "without '.'\n" + help},
        {{"--pictures", "~/Photoz"}, "imagesaver: --pictures ~/Photoz: no such folder or file\n"},
        {{"--pictures", "Photos", "--music", "~/Musik", "/s"}, "imagesaver: --music ~/Musik: no such folder or file\n"},
    };
    // Every mistake exits with status 2, writes exactly the expected stderr and writes nothing to
    // stdout.
    for (const auto& [arguments, errors] : mistakes) {
        const TRun run = RunProgram(kProgram, arguments, tree.Path());
        EXPECT_EQ(run.ExitCode, 2) << arguments.join(' ').toStdString();
        EXPECT_EQ(run.Errors, errors);
        EXPECT_EQ(run.Output, QString());
    }
}

TEST(FirstUse, NewSaverFromFoldersWritesItsSettingsAndTheLinkAndNeverReplacesOne)
{
    TTempTree tree;
    const QString photos = tree.Path(QStringLiteral("Photos"));
    tree.Write(QStringLiteral("Photos/beach.jpg"), "x");
    tree.Write(QStringLiteral("Music/song.mp3"), "x");
    // "~/Photos" resolves through HOME and "Music" through the working folder, and both end up as
    // the same absolute folders.
    const QStringList make = {"--new-saver", "savers", "--name", "Summer 2024", "--pictures", "~/Photos",
                              "--subfolders", "--exclude", "@tmp;Old scans", "--music", "Music",
                              "--music-subfolders", "--interval", "8", "--in-order"};
    const TRun made = RunProgram(kProgram, make, tree.Path());
    ASSERT_EQ(made.ExitCode, 0) << made.Errors.toStdString();
    // The printed command quotes the path in single quotes because the name holds a space.
    EXPECT_TRUE(made.Output.contains(QLatin1String("~/'savers/Summer 2024' /s"))) << made.Output.toStdString();
    EXPECT_TRUE(made.Output.contains(QLatin1String("\"Summer 2024\"  "))) << made.Output.toStdString();

    // The link carries the saver's name, and its settings sit beside it with ".002" appended.
    const QString link = tree.Path(QStringLiteral("savers/Summer 2024"));
    const QString settingsPath = link + QStringLiteral(".002");
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    // The link must resolve to the program itself, so running it runs the program under the
    // saver's name.
    EXPECT_EQ(QFileInfo(link).canonicalFilePath(), QFileInfo(kProgram).canonicalFilePath());
    {
        const imagesaver::settings::TSettingsFile settings(settingsPath);
        QStringList pictures, music;
        settings.ListKeys(QStringLiteral("Pictures"), pictures);
        settings.ListKeys(QStringLiteral("Music"), music);
        // Folders are stored absolute and end in '/'.
        EXPECT_EQ(pictures, QStringList{photos + QLatin1Char('/')});
        EXPECT_EQ(music, QStringList{tree.Path(QStringLiteral("Music/"))});
        // Per-folder options are kept under the folder's key: the picture folder gets
        // "all-formats", subfolders and its excludes, the music folder only subfolders.
        EXPECT_EQ(settings.ReadText(QStringLiteral("Folder Options"), photos + QLatin1Char('/'), QString()),
                  QStringLiteral("all-formats subfolders exclude=@tmp;Old scans"));
        EXPECT_EQ(settings.ReadText(QStringLiteral("Folder Options"), tree.Path(QStringLiteral("Music/")), QString()),
                  QStringLiteral("subfolders"));
        EXPECT_EQ(settings.ReadText(QStringLiteral("Set"), QStringLiteral("ScrName"), QString()), "Summer 2024");
        EXPECT_EQ(settings.ReadNumber(QStringLiteral("Set"), QStringLiteral("ImageInterval"), 0), 8);
        // The defaults are set opposite to the values expected, so a missing key fails too.
        // --in-order gives RandomImage false, and --music gives PlayMusic true.
        EXPECT_FALSE(settings.ReadFlag(QStringLiteral("Set"), QStringLiteral("RandomImage"), true));
        EXPECT_TRUE(settings.ReadFlag(QStringLiteral("Set"), QStringLiteral("PlayMusic"), false));
        // Written unticked: the user's own saver, whose dialog offers the tick.
        EXPECT_TRUE(settings.HasKey(QStringLiteral("Set"), QStringLiteral("KeysSteerShow")));
        EXPECT_FALSE(settings.ReadFlag(QStringLiteral("Set"), QStringLiteral("KeysSteerShow"), true));
    }

    // The saver loads what was chosen, started through its link.
    const TRun catalogue = RunProgram(QStringLiteral(IMAGESAVER_BINARY_DIR "/bin/imagesaver-catalogue"), {link}, tree.Path());
    // The catalogue tool, given the link's path, loads the saver's own settings. Its JSON must
    // list the one picture found.
    ASSERT_EQ(catalogue.ExitCode, 0) << catalogue.Errors.toStdString();
    const QJsonObject loaded = QJsonDocument::fromJson(catalogue.Output.toUtf8()).object();
    EXPECT_EQ(loaded.value(QStringLiteral("PictureList")).toArray().first().toString(), photos + "/beach.jpg")
        << catalogue.Output.toStdString();

    // A second saver of the same name, or one from a folder that is not
    // there, changes nothing.
    QFile file(settingsPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    const TRun again = RunProgram(kProgram, {"--new-saver", "savers", "--name", "Summer 2024", "--pictures", "Photos"},
                           tree.Path());
    // A refusal at run time exits with 1, not the 2 used for command-line mistakes.
    EXPECT_EQ(again.ExitCode, 1);
    EXPECT_TRUE(again.Errors.contains(QLatin1String("exists already"))) << again.Errors.toStdString();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);

    const TRun missing = RunProgram(kProgram, {"--new-saver", "savers", "--name", "Autumn", "--pictures", "Nowhere"},
                             tree.Path());
    // A missing picture folder stops the saver before anything is written: no settings file and no
    // link.
    EXPECT_EQ(missing.ExitCode, 1);
    EXPECT_TRUE(missing.Errors.contains(QLatin1String("Nowhere: no such folder or file"))) << missing.Errors.toStdString();
    EXPECT_FALSE(QFileInfo::exists(tree.Path(QStringLiteral("savers/Autumn.002"))));
    EXPECT_FALSE(QFileInfo(tree.Path(QStringLiteral("savers/Autumn"))).isSymLink());
}

// The line printed for XScreenSaver runs this saver, whatever its name and
// folder hold.
TEST(FirstUse, NewSaversXScreenSaverLineRunsIt)
{
    TTempTree tree;
    tree.Write(QStringLiteral("Photos/beach.jpg"), "x");
    // The folder name holds quotes and a "$(...)", so the printed line must quote it for a shell.
    const QString folder = QStringLiteral("Mum's \"best\" $(touch ran)");
    const TRun made = RunProgram(kProgram, {"--new-saver", folder, "--name", "Mum's", "--pictures", "Photos"}, tree.Path());
    ASSERT_EQ(made.ExitCode, 0) << made.Errors.toStdString();
    // The last printed line is the one meant for XScreenSaver.
    const QString line = made.Output.trimmed().section(QLatin1Char('\n'), -1);
    // Parsed the way XScreenSaver would parse it, the line must give exactly two words: the link's
    // path and "--root".
    EXPECT_EQ(WordsXScreenSaverRuns(line, tree.Path()),
              (QStringList{tree.Path(folder + QStringLiteral("/Mum's")), QStringLiteral("--root")}))
        << line.toStdString();
    // A file named "ran" would mean the "$(touch ran)" in the folder name had been run.
    EXPECT_FALSE(QFileInfo::exists(tree.Path(QStringLiteral("ran"))));
}

// Two runs making the same saver at once: exactly one makes it, and the
// other one leaves it whole. A full disk makes nothing and says so.
TEST(FirstUse, NewSaverRacingAnotherOrOnAFullDiskLeavesNoBrokenSaver)
{
    TTempTree tree;
    tree.Write(QStringLiteral("Photos/beach.jpg"), "x");
    // Eight rounds, each with a new name, make a lost race likely to show.
    for (int round = 0; round < 8; ++round) {
        const QString name = QStringLiteral("Race%1").arg(round);
        const QStringList make = {"--new-saver", "savers", "--name", name, "--pictures", "Photos"};
        TRun runs[2];
        QThread* threads[2];
        for (int i = 0; i < 2; ++i) {
            // Each thread writes only its own runs[i]. Both threads are waited for before anything
            // reads the results.
            threads[i] = QThread::create([&, i] { runs[i] = RunProgram(kProgram, make, tree.Path()); });
            threads[i]->start();
        }
        for (QThread* thread : threads) {
            thread->wait();
            delete thread;
        }
        // Exit codes summing to 1 means one run made the saver (0) and the other refused it (1).
        EXPECT_EQ(runs[0].ExitCode + runs[1].ExitCode, 1)
            << runs[0].Errors.toStdString() << runs[1].Errors.toStdString();
        const imagesaver::settings::TSettingsFile made(tree.Path(QStringLiteral("savers/") + name + QStringLiteral(".002")));
        EXPECT_EQ(made.ReadText(QStringLiteral("Set"), QStringLiteral("ScrName"), QString()), name) << "round " << round;
        EXPECT_TRUE(QFileInfo(tree.Path(QStringLiteral("savers/") + name)).isSymLink());
    }
    // Eight rounds leave 8 links and 8 settings files, so 16 entries. Any stray or hidden
    // temporary file would raise the count.
    EXPECT_EQ(QDir(tree.Path(QStringLiteral("savers"))).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 16);

    const QString full = tree.Folder(QStringLiteral("full"));
    const TFullDisk disk(full);
    // A full file system is only available with root rights, so without one the rest is skipped.
    if (!disk.Mounted())
        GTEST_SKIP() << "a full tmpfs needs root to mount";
    ASSERT_TRUE(disk.Fill());
    const TRun run = RunProgram(kProgram, {"--new-saver", "full", "--name", "Trip", "--pictures", "Photos"}, tree.Path());
    EXPECT_EQ(run.ExitCode, 1);
    // The file system's own "No space left on device" message is passed on, and nothing is printed
    // to stdout.
    EXPECT_TRUE(run.Errors.contains(QLatin1String("No space left on device"))) << run.Errors.toStdString();
    EXPECT_EQ(run.Output, QString());
    // Only the filler remains: no partial settings file, link or temporary file.
    EXPECT_EQ(QDir(full).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral(".filler")});
}

// One command puts the user's own saver into XScreenSaver's list, once; a
// file of the user's keeps every other byte.
TEST(FirstUse, XScreenSaverSetupAddsTheSaverOnce)
{
    TTempTree tree;
    const QString file = tree.Path(QStringLiteral(".xscreensaver"));
    // With HOME at the work folder, ~/.xscreensaver is created there.
    const TRun made = RunProgram(kProgram, {"--xscreensaver-setup"}, tree.Path());
    ASSERT_EQ(made.ExitCode, 0) << made.Errors.toStdString();
    const QByteArray created = TTempTree::Read(file);
    const QStringList commands = imagesaver::platform::XScreenSaverProgramCommands(created);
    // The saver comes first, as the program's canonical path with " --root". XScreenSaver's own
    // list of more than 20 programs follows it.
    EXPECT_EQ(commands.value(0), QFileInfo(kProgram).canonicalFilePath() + QStringLiteral(" --root"));
    EXPECT_GT(commands.size(), 20) << "XScreenSaver's own list follows";

    // A second setup reports that the saver is already listed and leaves every byte as it was.
    const TRun again = RunProgram(kProgram, {"--xscreensaver-setup"}, tree.Path());
    EXPECT_EQ(again.ExitCode, 0);
    EXPECT_TRUE(again.Output.contains(QLatin1String("already"))) << again.Output.toStdString();
    EXPECT_EQ(TTempTree::Read(file), created);

    // The user's own file has one program and "selected: 0".
    const QByteArray own = "mode: one\nselected: 0\nprograms: \\\n  maze -root \\n\n";
    tree.Write(QStringLiteral(".xscreensaver"), own);
    ASSERT_EQ(RunProgram(kProgram, {"--xscreensaver-setup"}, tree.Path()).ExitCode, 0);
    const QByteArray changed = TTempTree::Read(file);
    // The saver the user selected stays selected: it moved down one place.
    EXPECT_TRUE(changed.startsWith("mode: one\nselected: 1\nprograms: \\\n  \"Image Saver\"  ")) << changed.constData();
    // The saver's entry ends in " --root", and the user's maze line follows unchanged.
    EXPECT_TRUE(changed.endsWith(" --root  \\n\\\n  maze -root \\n\n")) << changed.constData();
}
