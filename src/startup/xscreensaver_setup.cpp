/*
 * Adds the chosen saver to XScreenSaver's settings file. It names the saver, builds its
 * "programs:" line, and reads the file together with the state it was read in. When the file has
 * no program list of its own, XScreenSaver's default entries are fetched to go into the new list.
 * The line is then merged in, and the file is replaced only if it still matches that state. Each
 * outcome prints one message, and the return value is the exit status: 0 written or listed
 * already, 1 any failure.
 */
#include "startup/xscreensaver_setup.h"

#include <QFileInfo>

#include <cstdio>

#include "platform/regular_file.h"
#include "platform/shell_words.h"
#include "platform/whole_file_write.h"
#include "platform/xscreensaver_programs.h"
#include "platform/xscreensaver_settings.h"
#include "startup/new_saver.h"
#include "startup/show_overrides.h"

namespace imagesaver::startup {

namespace {

// The text is converted to the local 8-bit encoding before it is written to the stream.
void Print(std::FILE* stream, const QString& text) { std::fputs(text.toLocal8Bit().constData(), stream); }

// Prefixes the program's name and returns 1, so each failure path can hand it straight back as the
// exit status.
int Fail(const QString& program, const QString& message)
{
    Print(stderr, QStringLiteral("%1: %2\n").arg(program, message));
    return 1;
}

}  // namespace

int RunXScreenSaverSetup(const TProgramOptions& options, const QString& program)
{
    QString saver;
    // Without --saver this label stays as it is. With one, the label is the saver's file name:
    // "~/savers/beach" is listed as "beach".
    QString label = QStringLiteral("Image Saver");
    if (!options.Saver.isEmpty()) {
        const std::optional<QString> found = SaverPathFromOption(options.Saver);
        if (!found)
            return Fail(program, QStringLiteral("--saver %1: no such saver (its NAME.002 file is missing)").arg(options.Saver));
        saver = *found;
        label = QFileInfo(saver).fileName();
    }
    QString why;
    // No line means XScreenSaver cannot list this command. `why` holds the reason here and is
    // reused below for read and write errors.
    const std::optional<QString> line = platform::XScreenSaverProgramsLine(label, XScreenSaverCommand(saver), &why);
    if (!line)
        return Fail(program, QStringLiteral("XScreenSaver cannot run this saver: %1").arg(why));

    const QString path = platform::XScreenSaverSettingsPath();
    const QString shown = platform::HomeShortened(path);
    // Read with the state it was read in: what xscreensaver-settings writes
    // meanwhile is not replaced unseen.
    const std::optional<platform::TFileBasis> basis =
        platform::ReadFileBasis(path, platform::kMaxXScreenSaverFileSize, &why);
    if (!basis)
        return Fail(program, QStringLiteral("cannot read %1").arg(why));
    // A missing file is passed on as no text at all, so the change is made as a new file rather
    // than an edit of an empty one.
    const std::optional<QByteArray> text = basis->Stamp.Exists ? std::optional<QByteArray>(basis->Bytes) : std::nullopt;
    QStringList defaults;
    if (platform::XScreenSaverProgramCommands(text.value_or(QByteArray())).isEmpty()) {
        // Without a list of its own the file stands for XScreenSaver's; a new
        // list must keep those entries.
        defaults = platform::XScreenSaverDefaultEntries();
        if (defaults.isEmpty())
            return Fail(program, QStringLiteral("XScreenSaver's own list of programs was not found: is XScreenSaver "
                                                "installed? Run xscreensaver-settings once, then try again."));
    }
    // A non-empty Refused means the file's content does not allow the line to be added, and
    // nothing is written.
    const platform::TProgramsFileChange change = platform::AddXScreenSaverProgramsLine(text, *line, defaults);
    if (!change.Refused.isEmpty())
        return Fail(program, QStringLiteral("%1 left unchanged: %2").arg(shown, change.Refused));
    // A saver listed already counts as done: it exits 0 without touching the file.
    if (change.AlreadyListed) {
        Print(stdout, QStringLiteral("%1 lists \"%2\" already.\n").arg(shown, label));
        return 0;
    }
    bool changedMeanwhile = false;
    // The write is checked against the basis read above. changedMeanwhile is set when the file no
    // longer matches it, and the message then asks for another try instead of giving the write
    // error.
    if (!platform::ReplaceFileWhole(path, change.Text, &why, nullptr, &*basis, &changedMeanwhile))
        return Fail(program, changedMeanwhile ? QStringLiteral("%1 was changed by another program (xscreensaver-settings?) "
                                                               "while it was edited; nothing written, try again")
                                                    .arg(shown)
                                              : QStringLiteral("cannot write %1: %2").arg(path, why));
    // On success the message names the label and the file and shows the exact line added.
    Print(stdout, QStringLiteral("Added \"%1\" to the programs: list in %2:\n%3\n"
                                 "Pick \"%1\" in xscreensaver-settings (Mode: Only One Screen Saver to use it alone).\n")
                      .arg(label, shown, *line));
    return 0;
}

}  // namespace imagesaver::startup
