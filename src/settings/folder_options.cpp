/*
 * Parses and formats a [Folder Options] value. The words before the first "exclude=" set the two
 * flags, and everything after it becomes the pattern list. ReadFolderOptions fetches the value
 * stored under a listed key and parses it.
 */
#include "settings/folder_options.h"

#include <QRegularExpression>
#include <QStringList>

#include "settings/folder_exclusion.h"
#include "settings/settings_file.h"

namespace imagesaver::settings {

TFolderOptions ParseFolderOptions(const QString& value)
{
    TFolderOptions options;
    // "exclude=" counts only at the start or after white space, so "noexclude=x" does not match;
    // case is ignored.
    static const QRegularExpression kExclude(QStringLiteral("(^|\\s)exclude="),
                                             QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch exclude = kExclude.match(value);
    if (exclude.hasMatch())
        options.Exclude = SplitExcludePatterns(value.mid(exclude.capturedEnd()));
    // Words are looked for only before "exclude=", so a pattern named "subfolders" sets no flag.
    const QString head = exclude.hasMatch() ? value.left(exclude.capturedStart()) : value;
    const QStringList words = head.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString& word : words) {
        if (word.compare(QLatin1String("all-formats"), Qt::CaseInsensitive) == 0)
            options.AllFormats = true;
        else if (word.compare(QLatin1String("subfolders"), Qt::CaseInsensitive) == 0)
            options.SubFolders = true;
    }
    return options;
}

QString FormatFolderOptions(const TFolderOptions& options)
{
    QStringList words;
    if (options.AllFormats)
        words << QStringLiteral("all-formats");
    if (options.SubFolders)
        words << QStringLiteral("subfolders");
    if (!options.Exclude.isEmpty())
        words << QStringLiteral("exclude=") + options.Exclude.join(QLatin1Char(';'));
    return words.join(QLatin1Char(' '));
}

TFolderOptions ReadFolderOptions(const TSettingsFile& file, const QString& listedKey)
{
    return ParseFolderOptions(file.ReadText(kFolderOptionsSection, listedKey, QString()));
}

}  // namespace imagesaver::settings
