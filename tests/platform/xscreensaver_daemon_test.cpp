// ~/.xscreensaver after the saver's line was added, read by XScreenSaver
// itself: its daemon's graphics process (xscreensaver-gfx, the part that
// reads the settings and starts the screen savers) runs on a private X
// server with the file as its user's, and tells which command it started.
// Files that an earlier reader got wrong: CR LF line ends, a last line ending
// in "\", keys written in other letter case or with blanks before the colon.
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "../support/private_x_server.h"
#include "platform/xscreensaver_programs.h"
#include "temp_tree.h"

namespace imagesaver::platform {

namespace {

const QString kGraphics = QStringLiteral("/usr/libexec/xscreensaver/xscreensaver-gfx");

struct TStarted {
    QString Command;       // the command XScreenSaver started
    QStringList Warnings;  // lines of the file it could not read
};

// Runs XScreenSaver's graphics process on `home`/.xscreensaver until it
// starts a screen saver (the `select`th of the list, counted from 1, or with
// 0 the one the file selects) and ends it. XScreenSaver runs no screen
// saver for root: there it runs as "nobody".
TStarted RunXScreenSaver(const QString& display, const QString& home, int select)
{
    QStringList arguments{QStringLiteral("--verbose")};
    if (select > 0)
        arguments << QStringLiteral("--select") << QString::number(select);
    QString program = kGraphics;
    if (::geteuid() == 0) {
        arguments.prepend(kGraphics);
        arguments = QStringList{QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                                QStringLiteral("--clear-groups")}
                    + arguments;
        program = QStringLiteral("setpriv");
    }
    QProcess xscreensaver;
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("DISPLAY"), display);
    environment.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
    xscreensaver.setProcessEnvironment(environment);
    xscreensaver.setWorkingDirectory(QStringLiteral("/"));
    xscreensaver.setProcessChannelMode(QProcess::MergedChannels);
    xscreensaver.start(program, arguments);
    TStarted started;
    QByteArray output;
    static const QRegularExpression forked(QStringLiteral("forked \"(.*)\" in pid"));
    QElapsedTimer waited;
    waited.start();
    while (started.Command.isEmpty() && waited.elapsed() < 30000 && xscreensaver.state() != QProcess::NotRunning) {
        xscreensaver.waitForReadyRead(200);
        output += xscreensaver.readAll();
        for (const QString& line : QString::fromUtf8(output).split(QLatin1Char('\n'))) {
            if (line.contains(QLatin1String("unparsable line")) && !started.Warnings.contains(line))
                started.Warnings << line;
            const QRegularExpressionMatch match = forked.match(line);
            if (match.hasMatch() && !match.captured(1).startsWith(QLatin1String("xscreensaver-gl-visual")))
                started.Command = match.captured(1);
        }
    }
    xscreensaver.terminate();
    if (!xscreensaver.waitForFinished(10000))
        xscreensaver.kill();
    xscreensaver.waitForFinished(5000);
    EXPECT_FALSE(started.Command.isEmpty()) << output.toStdString();
    return started;
}

}  // namespace

TEST(XScreenSaverReadsTheFile, TheNewEntryRunsAndTheSelectionStays)
{
    if (!QFile::exists(kGraphics) || !PrivateXServer::Installed())
        GTEST_SKIP() << "XScreenSaver or Xvfb is not installed (scripts/setup-debian.sh installs them)";
    PrivateXServer server(QStringLiteral("640x480x24"), {QStringLiteral("-noreset")}, 140);
    ASSERT_TRUE(server.ready);
    const QString ours = QStringLiteral("/bin/echo imagesaver-entry");
    const QString line = *XScreenSaverProgramsLine(QStringLiteral("Image Saver"),
                                                   {QStringLiteral("/bin/echo"), QStringLiteral("imagesaver-entry")});
    const QStringList defaults{QStringLiteral("\t\t\t\t/bin/echo default-one"), QStringLiteral("\t\t\t\t/bin/echo default-two")};

    struct TCase {
        const char* Name;
        QByteArray File;
        QString Selected;  // what the file selects, after the change as before it
    };
    static const char kJunk[] = "mode: one\nselected: 1\n\x01\xff\r\nab\0c\r\n";
    const QByteArray list = "programs:\t\\\n  \"A\" /bin/echo a \\n\\\n  \"B\" /bin/echo b \\n\\\n  \"C\" /bin/echo c \\n\n";
    const TCase cases[] = {
        {"as XScreenSaver writes it", "mode: one\nselected: 1\n" + list, QStringLiteral("/bin/echo b")},
        {"CR LF line ends, the list on one line", "mode: one\r\nselected: 0\r\nprograms: /bin/echo a\r\ntimeout: 0:10:00\r\n",
         QStringLiteral("/bin/echo a")},
        {"CR LF inside binary junk, no list", QByteArray(kJunk, sizeof kJunk - 1),
         QStringLiteral("/bin/echo default-two")},
        {"a last line ending in a backslash", "mode: one\nselected: 0\nimageDirectory: /home/me/Photos\\\n",
         QStringLiteral("/bin/echo default-one")},
        {"Programs: in capitals", "Mode: one\nSelected: 2\n" + QByteArray(list).replace("programs:", "Programs:"),
         QStringLiteral("/bin/echo c")},
        {"*programs: and programs  :, which XScreenSaver ignores",
         "mode: one\nselected: 0\n*programs: /bin/echo star\nprograms  : /bin/echo spaced\n",
         QStringLiteral("/bin/echo default-one")},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TTempTree tree;
        const TProgramsFileChange change = AddXScreenSaverProgramsLine(c.File, line, defaults);
        ASSERT_TRUE(change.Refused.isEmpty()) << change.Refused.toStdString();
        ASSERT_FALSE(change.AlreadyListed);
        const QString path = tree.Write(QStringLiteral(".xscreensaver"), change.Text);
        ::chmod(QFile::encodeName(tree.Path()).constData(), 0755);
        ::chmod(QFile::encodeName(path).constData(), 0644);

        const TStarted first = RunXScreenSaver(server.name, tree.Path(), 1);
        EXPECT_EQ(first.Command, ours);
        // Junk lines of the file stay unreadable to it; no line of a list.
        for (const QString& warning : first.Warnings)
            EXPECT_FALSE(warning.contains(QLatin1String("echo"))) << warning.toStdString();
        EXPECT_EQ(RunXScreenSaver(server.name, tree.Path(), 0).Command, c.Selected);
    }
}

}  // namespace imagesaver::platform
