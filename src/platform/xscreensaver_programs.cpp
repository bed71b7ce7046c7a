#include "platform/xscreensaver_programs.h"

#include <QRegularExpression>

#include "platform/regular_file.h"
#include "platform/shell_words.h"

namespace imagesaver::platform {

namespace {

// A resource value as XScreenSaver's reader gives it: continued lines
// joined, "\n" a line break, "\x" the character x.
QString Unescaped(const QString& value)
{
    QString text;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] != QLatin1Char('\\') || i + 1 == value.size()) {
            text += value[i];
            continue;
        }
        const QChar next = value[++i];
        if (next == QLatin1Char('n'))
            text += QLatin1Char('\n');
        else if (next != QLatin1Char('\n'))
            text += next;
    }
    return text;
}

// Where the list stands in a file's text: the header line "programs:" and
// the lines that continue it. Byte offsets; none when there is no list.
struct TListPlace {
    qsizetype HeaderStart = -1;
    qsizetype HeaderEnd = -1;  // after the header line's line break
    qsizetype End = -1;        // after the list's last line
    bool HeaderContinues = false;
};

qsizetype LineEndOf(const QByteArray& text, qsizetype from)
{
    const qsizetype end = text.indexOf('\n', from);
    return end < 0 ? text.size() : end;
}

bool ContinuesNextLine(const QByteArray& text, qsizetype lineEnd)
{
    qsizetype end = lineEnd;
    if (end > 0 && text[end - 1] == '\r')
        --end;
    qsizetype backslashes = 0;
    while (end - backslashes > 0 && text[end - backslashes - 1] == '\\')
        ++backslashes;
    return backslashes % 2 == 1;
}

TListPlace FindList(const QByteArray& text)
{
    static const QRegularExpression header(QStringLiteral("^[ \\t]*\\*?programs[ \\t]*:"));
    TListPlace place;
    for (qsizetype start = 0; start < text.size();) {
        const qsizetype end = LineEndOf(text, start);
        const QByteArray line = text.mid(start, end - start);
        if (header.match(QString::fromUtf8(line)).hasMatch())
            place = TListPlace{start, std::min(end + 1, text.size()), -1, ContinuesNextLine(text, end)};
        // A later "programs:" takes the place of an earlier one, as for any
        // resource; each one's continued lines belong to it.
        qsizetype last = end;
        while (last < text.size() && ContinuesNextLine(text, last))
            last = LineEndOf(text, last + 1);
        if (place.HeaderStart == start)
            place.End = std::min(last + 1, text.size());
        start = last + 1;
    }
    return place;
}

QString SqueezedCommand(const QString& entry)
{
    // The label and the "-" and "visual:" before it, as XScreenSaver parses
    // an entry; the command is what follows.
    static const QRegularExpression lead(QStringLiteral("^\\s*-?\\s*(?:[^\\s:\"]+:\\s*)?(?:\"[^\"]*\"?\\s*)?"));
    QString command = entry.mid(lead.match(entry).capturedLength());
    const qsizetype quote = command.indexOf(QRegularExpression(QStringLiteral("['\"`\\\\]")));
    QString head = quote < 0 ? command : command.left(quote);
    head.replace(QRegularExpression(QStringLiteral("[ \\t]+")), QStringLiteral(" "));
    return (head + (quote < 0 ? QString() : command.mid(quote))).trimmed();
}

QByteArray ListLines(const QString& first, const QStringList& entries, const QByteArray& lineBreak)
{
    QByteArray lines = first.toUtf8();
    for (const QString& entry : entries) {
        QString escaped = entry;
        escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
        lines += lineBreak + escaped.toUtf8() + "  \\n\\";
    }
    // The last entry ends the list: no line follows it.
    if (lines.endsWith("\\n\\"))
        lines.chop(1);
    return lines + lineBreak;
}

}  // namespace

std::optional<QString> XScreenSaverProgramsLine(const QString& label, const QStringList& words, QString* why)
{
    QStringList quoted;
    for (const QString& word : words) {
        for (const QChar c : word) {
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
    shown.replace(QLatin1Char('"'), QLatin1Char('\'')).replace(QLatin1Char('\\'), QLatin1Char('/'));
    for (QChar& c : shown)
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char(' ');
    return QStringLiteral("  \"%1\"  %2  \\n\\").arg(shown, quoted.join(QLatin1Char(' ')));
}

QStringList XScreenSaverProgramCommands(const QByteArray& fileText)
{
    const TListPlace place = FindList(fileText);
    if (place.HeaderStart < 0)
        return {};
    QString value = QString::fromUtf8(fileText.mid(place.HeaderStart, place.End - place.HeaderStart));
    value = value.mid(value.indexOf(QLatin1Char(':')) + 1);
    value.remove(QLatin1Char('\r'));
    QStringList commands;
    for (const QString& entry : Unescaped(value).split(QLatin1Char('\n'))) {
        const QString command = SqueezedCommand(entry);
        if (!command.isEmpty())
            commands << command;
    }
    return commands;
}

TProgramsFileChange AddXScreenSaverProgramsLine(const std::optional<QByteArray>& fileText, const QString& line,
                                                const QStringList& defaultEntries)
{
    TProgramsFileChange change;
    const QByteArray text = fileText.value_or(QByteArray());
    const QString command = SqueezedCommand(Unescaped(line).section(QLatin1Char('\n'), 0, 0));
    if (XScreenSaverProgramCommands(text).contains(command)) {
        change.Text = text;
        change.AlreadyListed = true;
        return change;
    }
    const QByteArray lineBreak = text.contains("\r\n") ? QByteArrayLiteral("\r\n") : QByteArrayLiteral("\n");
    const TListPlace place = FindList(text);
    if (place.HeaderStart < 0) {
        QByteArray added = fileText ? QByteArray() : QByteArrayLiteral("# XScreenSaver Preferences File\n\n");
        if (!text.isEmpty() && !text.endsWith('\n'))
            added += lineBreak;
        added += "programs:\t\\" + lineBreak + ListLines(line, defaultEntries, lineBreak);
        change.Text = text + added;
    } else if (place.HeaderContinues) {
        // "programs:   \" as XScreenSaver writes it: the new line comes first.
        change.Text = text;
        change.Text.insert(place.HeaderEnd, line.toUtf8() + lineBreak);
    } else {
        // The whole list on its header line: it goes on after the new line.
        const qsizetype colon = text.indexOf(':', place.HeaderStart) + 1;
        change.Text = text.left(colon) + "\t\\" + lineBreak + line.toUtf8() + lineBreak + text.mid(colon);
    }
    return change;
}

QStringList DefaultEntriesFromResources(const QByteArray& bytes)
{
    // A resource file has "*programs:" at a line's start; a program holds the
    // same text, its lines joined, as a string of its own.
    const qsizetype start = bytes.indexOf("*programs:");
    if (start < 0)
        return {};
    qsizetype end = bytes.indexOf('\0', start);
    if (end < 0)
        end = bytes.size();
    QByteArray value = bytes.mid(start + 1, end - start - 1);
    const TListPlace place = FindList(value);
    value = value.left(place.End);
    QStringList entries;
    for (const QString& entry : Unescaped(QString::fromUtf8(value.mid(value.indexOf(':') + 1)).remove(QLatin1Char('\r')))
                                    .split(QLatin1Char('\n'))) {
        const QString trimmed = entry.trimmed();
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
        if (const std::optional<QByteArray> bytes = ReadRegularFile(QString::fromLatin1(candidate), 64 << 20)) {
            const QStringList entries = DefaultEntriesFromResources(*bytes);
            if (!entries.isEmpty())
                return entries;
        }
    }
    return {};
}

}  // namespace imagesaver::platform
