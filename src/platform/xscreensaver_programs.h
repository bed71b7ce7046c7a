#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace imagesaver::platform {

// The "programs:" list of XScreenSaver's settings file (~/.xscreensaver).
//
// XScreenSaver reads the list as a resource (platform/xscreensaver_resources.h):
// a line ending in "\" goes on in the next line, "\n" is a line break (one
// entry per line) and "\x" is x. Each entry is an optional "-" (switched
// off), an optional "visual:", a label up to the next '"', and a command that
// /bin/sh runs. Its settings tool writes the list back without escaping
// anything.

// The line of the list that runs `words` (the program, then its
// arguments) under `label`: `  "label"  words  \n\`. So that the line means
// the same to the resource reader, to /bin/sh and after XScreenSaver's
// settings tool has written it back, it holds no backslash but its final
// "\n\": words are quoted for the shell with single quotes only (an
// apostrophe as '"'"'), in the label '"' becomes "'" and "\" becomes "/".
// No value, and `why` says which, when a word holds a character that cannot
// stand in it: a backslash, a line break or another control character.
std::optional<QString> XScreenSaverProgramsLine(const QString& label, const QStringList& words,
                                                QString* why = nullptr);

// The commands of the list in a settings file's text, as XScreenSaver reads
// them (platform/xscreensaver_resources.h), whitespace outside quotes
// squeezed to one space.
QStringList XScreenSaverProgramCommands(const QByteArray& fileText);

// Adds `line` (from XScreenSaverProgramsLine) at the head of the list in
// `fileText` that XScreenSaver reads ("Programs:" too; not "*programs:" or
// "programs  :", which it ignores), keeping every other byte but the number
// of "selected:", which moves on by one so that it names the same entry. The
// new lines end in a line feed alone, whatever the file's other lines end
// in. A file without a list gets one of `defaultEntries` (XScreenSaver's own,
// which such a file stands for) after the new line; a missing file (no
// value) is made so. Nothing is added when the list runs the same command
// already (AlreadyListed), and nothing when the file cannot be changed so
// that XScreenSaver reads exactly the old file with the new entry first:
// Refused then says why (a list broken by CR LF line ends, a "selected:"
// that is not a plain number).
struct TProgramsFileChange {
    QByteArray Text;
    bool AlreadyListed = false;
    QString Refused;
};
TProgramsFileChange AddXScreenSaverProgramsLine(const std::optional<QByteArray>& fileText, const QString& line,
                                                const QStringList& defaultEntries);

// The entries of XScreenSaver's default list as the installed XScreenSaver
// holds it (its resource file, else the programs that carry the defaults
// built in); empty when XScreenSaver is not installed.
QStringList XScreenSaverDefaultEntries();
// The same rule on a resource file's or program's bytes, for tests.
QStringList DefaultEntriesFromResources(const QByteArray& bytes);

}  // namespace imagesaver::platform
