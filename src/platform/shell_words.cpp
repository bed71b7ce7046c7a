/*
 * Formats paths for display the way a user would type them in a shell: the home folder written as
 * "~", and a word quoted only when it needs to be.
 */
#include "platform/shell_words.h"

#include <QDir>
#include <QRegularExpression>

namespace imagesaver::platform {

QString HomeShortened(const QString& path)
{
    const QString home = QDir::homePath();
    // A home of "/" is excluded, because it would shorten every path. The trailing slash keeps
    // /home/u2 from matching a home of /home/u, and leaves the home folder itself unshortened.
    if (!home.isEmpty() && home != QLatin1String("/") && path.startsWith(home + QLatin1Char('/')))
        return QLatin1Char('~') + path.mid(home.size());
    return path;
}

QString ShellWord(const QString& text)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_./~+,:@%=-]+$"));
    // A "~" anywhere after the first character also leads to quoting. A word like "~/pics" comes
    // back unchanged, while "it's" becomes 'it'"'"'s'.
    if (!text.isEmpty() && plain.match(text).hasMatch() && !text.mid(1).contains(QLatin1Char('~')))
        return text;
    const bool tilde = text.startsWith(QLatin1String("~/"));
    QString rest = tilde ? text.mid(2) : text;
    // An apostrophe as '"'"': no backslash, which XScreenSaver's list would
    // take for an escape.
    rest.replace(QLatin1Char('\''), QLatin1String("'\"'\"'"));
    return (tilde ? QStringLiteral("~/'") : QStringLiteral("'")) + rest + QLatin1Char('\'');
}

}  // namespace imagesaver::platform
