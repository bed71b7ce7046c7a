#pragma once
// What XScreenSaver runs for a line of its programs: list: its resource
// reader turns "\n" into a line break and "\x" into x, an entry ends at the
// line break, its label runs to the next '"', and /bin/sh runs the rest
// (here with printf in front, which prints the words the program would get),
// in `folder`.
#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

inline QStringList WordsXScreenSaverRuns(const QString& line, const QString& folder)
{
    QString value;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i] == QLatin1Char('\\') && i + 1 < line.size()) {
            ++i;
            value += line[i] == QLatin1Char('n') ? QChar(QLatin1Char('\n')) : line[i];
        } else {
            value += line[i];
        }
    }
    const QString entry = value.section(QLatin1Char('\n'), 0, 0).trimmed();
    const qsizetype labelEnd = entry.startsWith(QLatin1Char('"')) ? entry.indexOf(QLatin1Char('"'), 1) + 1 : 0;
    QProcess shell;
    shell.setWorkingDirectory(folder);
    shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("printf '%s\\0' ") + entry.mid(labelEnd)});
    EXPECT_TRUE(shell.waitForFinished(10000));
    QStringList words = QString::fromUtf8(shell.readAllStandardOutput()).split(QChar(0));
    words.removeLast();
    return words;
}
