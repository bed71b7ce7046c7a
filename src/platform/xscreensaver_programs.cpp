/*
 * Reads and edits the programs: list of ~/.xscreensaver on top of the resource reader. Each
 * function parses the whole text into resources and takes the last programs: and selected:,
 * comparing entries as squeezed commands so that layout alone never counts as a difference.
 * AddXScreenSaverProgramsLine builds a candidate text by inserting bytes, then re-reads it and
 * returns it only when the reader sees the new command first, the old commands after it, selected:
 * moved by one and every other resource unchanged. The default list comes from the first installed
 * file that holds "*programs:".
 */
#include "platform/xscreensaver_programs.h"

#include <QMap>
#include <QRegularExpression>

#include "platform/xscreensaver_resources.h"

#include "platform/regular_file.h"
#include "platform/shell_words.h"

namespace imagesaver::platform {

namespace {

// The label and the "-" and "visual:" before it, as XScreenSaver parses an
// entry; the command is what follows, blanks outside quotes squeezed.
QString SqueezedCommand(const QString& entry)
{
    // Optional blanks, an optional "-", an optional "word:" (no blanks, colons or quotes in the
    // word) and an optional quoted label, unclosed too: in `-  GL: "Cubes"  cubes -root` the
    // command is "cubes -root".
    static const QRegularExpression lead(QStringLiteral("^\\s*-?\\s*(?:[^\\s:\"]+:\\s*)?(?:\"[^\"]*\"?\\s*)?"));
    QString command = entry.mid(lead.match(entry).capturedLength());
    // Squeezing stops at the first quote, backtick or backslash, since blanks after it may be
    // quoted: `foo   'a  b'` becomes `foo 'a  b'`.
    const qsizetype quote = command.indexOf(QRegularExpression(QStringLiteral("['\"`\\\\]")));
    QString head = quote < 0 ? command : command.left(quote);
    head.replace(QRegularExpression(QStringLiteral("[ \\t]+")), QStringLiteral(" "));
    return (head + (quote < 0 ? QString() : command.mid(quote))).trimmed();
}

// The commands of a programs value (its entries one to a line).
QStringList CommandsOf(const QByteArray& value)
{
    QStringList commands;
    // The value is already unescaped, so each "\n" of the file is a line feed here and each line
    // is one entry; entries that leave no command are dropped.
    for (const QByteArray& entry : value.split('\n')) {
        const QString command = SqueezedCommand(QString::fromUtf8(entry));
        if (!command.isEmpty())
            commands << command;
    }
    return commands;
}

// The first line goes in as given; each default entry follows with its backslashes doubled, so the
// reader's unescaping gives them back, and ends in "  \n\" to continue the list.
QByteArray ListLines(const QString& first, const QStringList& entries)
{
    QByteArray lines = first.toUtf8();
    for (const QString& entry : entries) {
        QString escaped = entry;
        escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
        lines += '\n' + escaped.toUtf8() + "  \\n\\";
    }
    // The last entry ends the list: no line follows it.
    if (lines.endsWith("\\n\\"))
        lines.chop(1);
    // With entries {"a"} the result is the first line, a line feed, then "a  \n" and a line feed;
    // with no entries the first line's own final "\" is the one chopped.
    return lines + '\n';
}

// Every resource XScreenSaver takes from the text, but the two this change
// may touch, by key.
QMap<QByteArray, QByteArray> OtherResources(const std::vector<TXScreenSaverResource>& resources)
{
    QMap<QByteArray, QByteArray> values;
    for (const TXScreenSaverResource& resource : resources)
        if (!resource.Key.isEmpty() && !resource.IsKey("programs") && !resource.IsKey("selected"))
            values[resource.Key.toLower()] = resource.Value;
    return values;
}

// The number of `selected:`, which counts entries of the list from 0.
std::optional<int> SelectedIndex(const TXScreenSaverResource& selected)
{
    bool ok = false;
    // The value is already stripped, so " 3 " reads as 3, while "3x" or an empty value gives no
    // number.
    const int index = selected.Value.toInt(&ok);
    return ok ? std::optional<int>(index) : std::nullopt;
}

}  // namespace

std::optional<QString> XScreenSaverProgramsLine(const QString& label, const QStringList& words, QString* why)
{
    QStringList quoted;
    for (const QString& word : words) {
        for (const QChar c : word) {
            // Other_Control covers line feeds, tabs and every other control character.
            if (c == QLatin1Char('\\') || c.category() == QChar::Other_Control) {
                if (why)
                    *why = QStringLiteral("'%1' holds %2, which XScreenSaver's list cannot hold")
                               .arg(QString(word).replace(QLatin1Char('\n'), QStringLiteral("\\n")),
                                    c == QLatin1Char('\\') ? QStringLiteral("a backslash")
                                                           : QStringLiteral("a control character"));
                return std::nullopt;
            }
        }
        quoted << ShellWord(word);
    }
    QString shown = label;
    // A '"' would end the label early and a '\' would be taken as an escape by the reader.
    shown.replace(QLatin1Char('"'), QLatin1Char('\'')).replace(QLatin1Char('\\'), QLatin1Char('/'));
    for (QChar& c : shown)
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char(' ');
    // Two spaces, the quoted label, two spaces, the words, then the escape "\n" and a final "\"
    // that continues the list into the next line.
    return QStringLiteral("  \"%1\"  %2  \\n\\").arg(shown, quoted.join(QLatin1Char(' ')));
}

QStringList XScreenSaverProgramCommands(const QByteArray& fileText)
{
    const std::vector<TXScreenSaverResource> resources = ReadXScreenSaverResources(fileText);
    const TXScreenSaverResource* list = FindXScreenSaverResource(resources, "programs");
    return list ? CommandsOf(list->Value) : QStringList();
}

TProgramsFileChange AddXScreenSaverProgramsLine(const std::optional<QByteArray>& fileText, const QString& line,
                                                const QStringList& defaultEntries)
{
    TProgramsFileChange change;
    const QByteArray text = fileText.value_or(QByteArray());
    change.Text = text;
    const std::vector<TXScreenSaverResource> resources = ReadXScreenSaverResources(text);
    const TXScreenSaverResource* list = FindXScreenSaverResource(resources, "programs");
    const TXScreenSaverResource* selected = FindXScreenSaverResource(resources, "selected");
    // Wrapping the line as a resource "x: …" makes the reader unescape it exactly as it will in
    // the file; value(0) gives an empty text when it holds no command.
    const QString command = CommandsOf(ReadXScreenSaverResources("x: " + line.toUtf8()).front().Value).value(0);
    // Without a list the file stands for XScreenSaver's defaults, so those are the entries the new
    // one must go in front of.
    const QStringList before = list ? CommandsOf(list->Value) : CommandsOf(defaultEntries.join(QLatin1Char('\n')).toUtf8());
    // AlreadyListed is only reported for a list present in the file; a command among the defaults
    // still gets a list written.
    if (list && before.contains(command)) {
        change.AlreadyListed = true;
        return change;
    }
    // The list's last physical line ending in "\", CR, LF means the reader stopped there; the line
    // given is one plus the line feeds before that line's start.
    if (list && text.mid(list->End - 3, 3) == "\\\r\n") {
        change.Refused = QStringLiteral("its programs: list ends its lines in CR LF (Windows line ends), so XScreenSaver "
                                        "reads no entry below line %1; convert the file to plain line feeds "
                                        "(dos2unix ~/.xscreensaver) and try again")
                             .arg(text.left(list->LineStarts.back()).count('\n') + 1);
        return change;
    }
    std::optional<int> index;
    if (selected) {
        index = SelectedIndex(*selected);
        // Only a selected: on one physical line holding a whole number can be renumbered by
        // replacing its digits.
        if (!index || selected->LineCount() != 1) {
            change.Refused = QStringLiteral("its selected: line (\"%1\") is not one plain number, and the new entry at "
                                            "the head of the list would change which screen saver it selects")
                                 .arg(QString::fromUtf8(selected->Value));
            return change;
        }
    }

    QByteArray changed = text;
    const QByteArray lineBytes = line.toUtf8();
    if (list) {
        const qsizetype colon = text.indexOf(':', list->Start) + 1;
        const qsizetype firstEnd = list->LineCount() > 1 ? list->LineStarts[1] : list->End;
        // The header line holds nothing but "\" after the colon, so the new line can go in as the
        // list's second physical line.
        if (list->LineCount() > 1 && text.mid(colon, firstEnd - colon).trimmed() == "\\") {
            // "programs:   \" as XScreenSaver writes it: the new line
            // comes first, on a line of its own.
            changed.insert(firstEnd, lineBytes + '\n');
        } else {
            // An entry on the header line: it goes on after the new line.
            changed = text.left(colon) + "\t\\\n" + lineBytes + '\n' + text.mid(colon);
        }
    } else {
        // Only a missing file gets the header comment; an existing one keeps its bytes and gains
        // the list at its end.
        QByteArray added = fileText ? QByteArray() : QByteArrayLiteral("# XScreenSaver Preferences File\n\n");
        if (!text.isEmpty() && !text.endsWith('\n'))
            added += '\n';
        // A last line ending in "\" would take the new list into its value.
        const std::vector<TXScreenSaverResource> ended = ReadXScreenSaverResources(text + added);
        // Re-reading with the additions shows whether the file's last resource still runs on past
        // the end; one extra line feed ends it first.
        if (!ended.empty() && ended.back().ContinuesAtEnd)
            added += '\n';
        added += "programs:\t\\\n" + ListLines(line, defaultEntries);
        changed = text + added;
    }
    // A negative selected: is left as it is.
    if (index && *index >= 0) {
        // The new entry at the head moves every entry down by one.
        const std::vector<TXScreenSaverResource> now = ReadXScreenSaverResources(changed);
        const TXScreenSaverResource* moved = FindXScreenSaverResource(now, "selected");
        const qsizetype colon = changed.indexOf(':', moved->Start) + 1;
        // The first occurrence of the old digits after the colon is replaced: "selected: 4"
        // becomes "selected: 5".
        const qsizetype number = changed.indexOf(QByteArray::number(*index), colon);
        changed.replace(number, QByteArray::number(*index).size(), QByteArray::number(*index + 1));
    }

    // What XScreenSaver will read must be the old file with the new entry
    // first and nothing else changed; anything else is not written.
    const std::vector<TXScreenSaverResource> after = ReadXScreenSaverResources(changed);
    const TXScreenSaverResource* newList = FindXScreenSaverResource(after, "programs");
    const TXScreenSaverResource* newSelected = FindXScreenSaverResource(after, "selected");
    // A non-negative selection must read one higher, a negative one unchanged; when selected
    // exists, index holds a value here.
    const bool selectionKept = !selected || (newSelected && SelectedIndex(*newSelected)
                                             && *SelectedIndex(*newSelected) == (*index >= 0 ? *index + 1 : *index));
    // Any difference in commands, selection or other resources refuses the whole change, and the
    // text returned stays the original.
    if (!newList || CommandsOf(newList->Value) != QStringList{command} + before || !selectionKept
        || OtherResources(after) != OtherResources(resources)) {
        change.Refused = QStringLiteral("the file is laid out in a way this tool cannot add to without changing what "
                                        "XScreenSaver reads from it; add the line by hand or in xscreensaver-settings");
        return change;
    }
    change.Text = changed;
    return change;
}

QStringList DefaultEntriesFromResources(const QByteArray& bytes)
{
    // A resource file has "*programs:" at a line's start; a program holds the
    // same text, its lines joined, as a string of its own.
    const qsizetype start = bytes.indexOf("*programs:");
    if (start < 0)
        return {};
    // Inside a program the text ends at its terminating zero byte; in a resource file it runs to
    // the end.
    qsizetype end = bytes.indexOf('\0', start);
    if (end < 0)
        end = bytes.size();
    // Skipping the "*" makes the key read as "programs", so the first resource parsed is the list
    // and its continued lines.
    const std::vector<TXScreenSaverResource> resources = ReadXScreenSaverResources(bytes.mid(start + 1, end - start - 1));
    QStringList entries;
    for (const QByteArray& entry : resources.front().Value.split('\n')) {
        const QString trimmed = QString::fromUtf8(entry).trimmed();
        if (!trimmed.isEmpty())
            entries << QStringLiteral("\t\t\t\t") + trimmed;
    }
    return entries;
}

QStringList XScreenSaverDefaultEntries()
{
    for (const char* candidate :
         {"/usr/share/X11/app-defaults/XScreenSaver", "/etc/X11/app-defaults/XScreenSaver",
          "/usr/libexec/xscreensaver/xscreensaver-gfx", "/usr/bin/xscreensaver-settings"}) {
        // A limit of 64 << 20 bytes (64 MiB) leaves room for the programs that carry the defaults
        // built in.
        if (const std::optional<QByteArray> bytes = ReadRegularFile(QString::fromLatin1(candidate), 64 << 20)) {
            const QStringList entries = DefaultEntriesFromResources(*bytes);
            if (!entries.isEmpty())
                return entries;
        }
    }
    return {};
}

}  // namespace imagesaver::platform
