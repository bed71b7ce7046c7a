// Opening the saver at start-up, beside the thread that waits for it.
#include <gtest/gtest.h>

#include "startup/program_options.h"
#include "startup/saver_opening.h"
#include "stalling_share.h"
#include "temp_tree.h"
#include "wait_until.h"

#include <QDir>

namespace imagesaver::startup {

namespace {

TProgramOptions Options(const QStringList& arguments)
{
    TProgramOptions options = ParseProgramOptions(arguments);
    EXPECT_EQ(options.Action, TProgramAction::Run);
    return options;
}

// The threads of this process: a worker left at work is one of them.
qsizetype ThreadCount()
{
    return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
}

}  // namespace

// The saver --saver names, opened on the worker, is the saver opened in
// place; one that is not there is said to be missing.
TEST(SaverOpening, TheWorkerOpensTheSaverAsStartUpWould)
{
    TTempTree tree;
    tree.Write(QStringLiteral("bin/imagesaver"), "#!");
    const QString settingsFile = tree.Write(QStringLiteral("savers/Holiday.002"),
                                            "[Set]\r\nBack_Image_Filename=bg.jpg\r\nImageInterval=7\r\n");
    const QString program = tree.Path(QStringLiteral("bin/imagesaver"));
    const std::optional<TStartSaver> start =
        OpenStartSaverUnless(Options({QStringLiteral("--saver"), settingsFile, QStringLiteral("/s")}), program,
                             [] { return false; });
    ASSERT_TRUE(start && start->Saver);
    EXPECT_FALSE(start->NoSuchSaver);
    EXPECT_EQ(start->Saver->Place.SettingsPath, settingsFile);
    EXPECT_EQ(start->Saver->Record.ImageInterval, 7);
    EXPECT_TRUE(start->Saver->Record.Back_Image_Filename.endsWith(QStringLiteral("/bg.jpg")));
    // A settings file without its link is opened through the program.
    EXPECT_TRUE(start->SettingsCommand.contains(QStringLiteral("--saver"))) << start->SettingsCommand.toStdString();

    const std::optional<TStartSaver> missing = OpenStartSaverUnless(
        Options({QStringLiteral("--saver"), tree.Path(QStringLiteral("savers/Gone")), QStringLiteral("/s")}), program,
        [] { return false; });
    ASSERT_TRUE(missing);
    EXPECT_TRUE(missing->NoSuchSaver);
    EXPECT_FALSE(missing->Saver);
}

// A saver package on a share that stopped answering (its settings file, the
// background picture beside it), or the user's own saver in a configuration
// folder there: the waiting thread never looks at the share, and stops
// waiting when it is told to (start-up: on SIGTERM or SIGINT), leaving the
// worker to end on its own once the share answers.
TEST(SaverOpening, NothingOfASaverOnAStalledShareIsLookedAtByTheWaitingThread)
{
    TTempTree tree;
    tree.Write(QStringLiteral("bin/imagesaver"), "#!");
    const QString program = tree.Path(QStringLiteral("bin/imagesaver"));
    const struct {
        const char* name;
        QStringList arguments;
        QByteArray configFolder;
    } cases[] = {
        {"--saver on the share", {QStringLiteral("--saver"), QStringLiteral("/stalled-share/Holiday"), QStringLiteral("/s")}, {}},
        {"--saver's settings file", {QStringLiteral("--saver"), QStringLiteral("/stalled-share/Holiday.002"), QStringLiteral("/c")}, {}},
        {"own saver, configuration on the share", {QStringLiteral("/s")}, "/stalled-share/config"},
    };
    const QByteArray configHome = qgetenv("XDG_CONFIG_HOME");
    for (const auto& c : cases) {
        if (!c.configFolder.isEmpty())
            qputenv("XDG_CONFIG_HOME", c.configFolder);
        const qsizetype threads = ThreadCount();
        {
            test::TStallingShare share("/stalled-share/");
            const std::optional<TStartSaver> start =
                OpenStartSaverUnless(Options(c.arguments), program, [&] { return share.Waiting() >= 1; });
            EXPECT_FALSE(start) << c.name;
            EXPECT_FALSE(share.CreatorLooked()) << c.name;
        }
        // The share answers now: the worker left at work ends on its own.
        EXPECT_TRUE(test_support::WaitUntil([&] { return ThreadCount() <= threads; }, test_support::kPatientMs)) << c.name;
        qputenv("XDG_CONFIG_HOME", configHome);
    }
}

}  // namespace imagesaver::startup
