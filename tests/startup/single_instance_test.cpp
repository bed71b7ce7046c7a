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

TRun RunProgram(const QStringList& arguments, const QString& runtimeFolder, const QString& configFolder)
{
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeFolder);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configFolder);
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

    for (const QStringList& arguments : {QStringList{QStringLiteral("/c")}, QStringList{QStringLiteral("/s")},
                                         QStringList{QStringLiteral("/p"), QStringLiteral("0")}, QStringList{}}) {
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
