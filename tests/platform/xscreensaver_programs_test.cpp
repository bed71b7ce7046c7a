// The saver's line in XScreenSaver's programs: list, read back as
// XScreenSaver reads it, and the list in ~/.xscreensaver kept byte for byte
// around it.
#include <QDir>

#include "../support/xscreensaver_reader.h"
#include "platform/xscreensaver_programs.h"
#include "temp_tree.h"

namespace imagesaver::platform {

// Each name holds quotes, shell expansions, separators or non-Latin letters, and the built line
// must still yield exactly the four words and run nothing else.
TEST(XScreenSaverPrograms, TheLineRunsExactlyTheSaverWhateverItsNameHolds)
{
    TTempTree tree;
    // Any injected "touch ran" or "> ran" run in the tree's folder would create this file.
    const QString marker = tree.Path(QStringLiteral("ran"));
    const QString names[] = {
        QStringLiteral("Holidays"),
        QStringLiteral("Mum's Photos"),
        QStringLiteral("say \"cheese\""),
        QStringLiteral("$(touch ran)"),
        QStringLiteral("`touch ran`"),
        QStringLiteral("a'; touch ran; echo '"),
        QStringLiteral("\"; touch ran; \""),
        QStringLiteral("~user & more | less > ran"),
        QStringLiteral("Fotos \u00e9t\u00e9 \u65e5\u672c"),
    };
    for (const QString& name : names) {
        // The name goes both into the entry's label and into the last argument, so quoting is
        // checked in both places.
        const QStringList words = {QStringLiteral("imagesaver"), QStringLiteral("--root"), QStringLiteral("--saver"),
                                   QStringLiteral("/home/me/") + name + QStringLiteral("/") + name};
        // A nullopt result means the line is refused, as the loop at the end expects.
        const std::optional<QString> line = XScreenSaverProgramsLine(name, words);
        ASSERT_TRUE(line) << name.toStdString();
        // The line is read back as XScreenSaver reads it, with the tree as working folder, and
        // must give the same word list.
        EXPECT_EQ(WordsXScreenSaverRuns(*line, tree.Path()), words) << line->toStdString();
        EXPECT_FALSE(QFileInfo::exists(marker)) << line->toStdString();
        // XScreenSaver's settings tool writes the list back unescaped: only
        // the final "\n\" may hold a backslash.
        EXPECT_FALSE(line->chopped(3).contains(QLatin1Char('\\'))) << line->toStdString();
        // Each entry ends with "\n" and then a continuation backslash.
        EXPECT_TRUE(line->endsWith(QLatin1String("\\n\\")));
    }
    // What cannot stand in a line of the list is refused, not changed.
    for (const QString& path : {QStringLiteral("/a/two\nlines"), QStringLiteral("/a/back\\slash"),
                                QStringLiteral("/a/bell\a")}) {
        QString why;
        // A newline, a backslash and a control character are refused instead of escaped, and the
        // reason is written to why.
        EXPECT_FALSE(XScreenSaverProgramsLine(QStringLiteral("x"), {path}, &why)) << path.toStdString();
        EXPECT_FALSE(why.isEmpty());
    }
}

TEST(XScreenSaverPrograms, TheLineGoesAtTheHeadOfTheListOnceAndNothingElseChanges)
{
    // The line is built once, and every case adds that same text.
    const QString line = *XScreenSaverProgramsLine(QStringLiteral("Image Saver"), {QStringLiteral("imagesaver"), QStringLiteral("--root")});
    const QByteArray lineBytes = line.toUtf8();
    // The defaults are written only when the file holds no readable programs list, as the "no
    // list", look-alike and "no file" cases show.
    const QStringList defaults = {QStringLiteral("\t\t\t\tmaze --root"), QStringLiteral("- GL:\t\tsproingies --root")};
    // As XScreenSaver's settings tool writes the file.
    const QByteArray written = "# XScreenSaver Preferences File\n\ntimeout:\t0:10:00\nmode:\t\trandom\n\n"
                               "programs:\t\t\t\t\t\t\t\t      \\\n"
                               "\t\t\t\tmaze --root\t\t\t\t    \\n\\\n"
                               "  \"Old\"  'x y' \"--a  b\"  \\n\\\n"
                               "-\t\t\t\tpyro --root\t\t\t\t    \\n\n\n"
                               "pointerHysteresis: 10\n";

    // A nullopt File means there is no ~/.xscreensaver at all.
    struct Case {
        const char* Name;
        std::optional<QByteArray> File;
        QByteArray Expected;
    };
    // In "no list", "selected: 3" becomes 4 because the new line takes index 0. The default
    // entries then follow: each ends in "  \n\" except the last, which ends in "  \n" with no
    // continuation.
    const Case cases[] = {
        {"written by XScreenSaver", written,
         QByteArray(written).insert(written.indexOf("\t\t\t\tmaze"), lineBytes + '\n')},
        // XScreenSaver continues a line only where "\" stands right before
        // a line feed: the new lines end in one, whatever the others end in.
        {"the list on one line, CR LF", QByteArray("a: b\r\nprograms: maze --root\r\nc: d\r\n"),
         "a: b\r\nprograms:\t\\\n" + lineBytes + "\n maze --root\r\nc: d\r\n"},
        {"Programs: in capitals", QByteArray("Programs: maze --root\n"), "Programs:\t\\\n" + lineBytes + "\n maze --root\n"},
        // The selection counts entries from 0: the new head moves it on.
        {"no list", QByteArray("mode:\tone\nselected:\t3"),
         "mode:\tone\nselected:\t4\nprograms:\t\\\n" + lineBytes + "\n\t\t\t\tmaze --root  \\n\\\n"
             "- GL:\t\tsproingies --root  \\n\n"},
        {"look-alikes XScreenSaver ignores, a last line ending in \\", QByteArray("*programs: x\nprograms  : y\nz: w\\\n"),
         "*programs: x\nprograms  : y\nz: w\\\n\nprograms:\t\\\n" + lineBytes + "\n\t\t\t\tmaze --root  \\n\\\n"
             "- GL:\t\tsproingies --root  \\n\n"},
        {"no file", std::nullopt,
         "# XScreenSaver Preferences File\n\nprograms:\t\\\n" + lineBytes + "\n\t\t\t\tmaze --root  \\n\\\n"
             "- GL:\t\tsproingies --root  \\n\n"},
    };
    // Each case is applied twice: the second call must find the line, report AlreadyListed and
    // return the text unchanged.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const TProgramsFileChange added = AddXScreenSaverProgramsLine(c.File, line, defaults);
        EXPECT_FALSE(added.AlreadyListed);
        EXPECT_EQ(added.Text, c.Expected);
        // The label is dropped on reading, so the first command is just "imagesaver --root".
        EXPECT_EQ(XScreenSaverProgramCommands(added.Text).value(0), QStringLiteral("imagesaver --root"));
        const TProgramsFileChange again = AddXScreenSaverProgramsLine(added.Text, line, defaults);
        EXPECT_TRUE(again.AlreadyListed);
        EXPECT_EQ(again.Text, added.Text);
    }
    // What cannot be changed so that XScreenSaver reads the old file with
    // the new entry first is left alone, with the reason.
    for (const QByteArray& file : {QByteArray("programs:\t\\\r\n  maze --root \\n\\\r\n  pyro --root\r\n"),
                                   QByteArray("selected: two\nprograms: maze --root\n"),
                                   QByteArray("selected: \\\n1\nprograms: maze --root\n")}) {
        // Three files are refused. The first continues lines with a backslash before CR instead of
        // LF. The second has a selection that is not a number. The third splits the selection over
        // a continued line. In each case the text is returned byte for byte.
        const TProgramsFileChange refused = AddXScreenSaverProgramsLine(file, line, defaults);
        EXPECT_FALSE(refused.Refused.isEmpty()) << file.toStdString();
        EXPECT_EQ(refused.Text, file);
    }
    // Quoted labels and the leading "-" are stripped, while quotes inside a command stay: the
    // "Old" entry reads back as 'x y' "--a  b".
    EXPECT_EQ(XScreenSaverProgramCommands(written),
              (QStringList{QStringLiteral("maze --root"), QStringLiteral("'x y' \"--a  b\""), QStringLiteral("pyro --root")}));
}

// Defaults come either from resource lines starting "*programs:" or from those same strings stored
// with zero-byte ends inside a program's bytes.
TEST(XScreenSaverPrograms, DefaultsComeFromAResourceFileOrAProgramHoldingThem)
{
    const QByteArray resourceFile = "*mode: random\n*programs:\t\t\\\n\t\t\t\tmaze --root\t\\n\\\n- GL:\t\tpipes --root\t\\n\n"
                                    "*pointerHysteresis: 10\n";
    // The explicit length of 75 keeps the zero bytes, and an entry list there ends at the next
    // zero byte.
    const QByteArray program = QByteArray("\x7f" "ELF\0\0*mode: random\0*programs:\t\t\t\tmaze --root\t\\n- GL:\t\tpipes "
                                          "--root\t\\n\0more",
                                          75);
    // Both sources must give the same two entries, each led by four tabs, with trailing blanks and
    // the "\n" separator removed.
    const QStringList expected = {QStringLiteral("\t\t\t\tmaze --root"), QStringLiteral("\t\t\t\t- GL:\t\tpipes --root")};
    EXPECT_EQ(DefaultEntriesFromResources(resourceFile), expected);
    EXPECT_EQ(DefaultEntriesFromResources(program), expected);
    // Without a *programs: resource the list is empty.
    EXPECT_EQ(DefaultEntriesFromResources("*mode: one\n"), QStringList());
}

}  // namespace imagesaver::platform
