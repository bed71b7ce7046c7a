#include "settings/folder_options.h"

#include <QStringList>

#include "settings/settings_file.h"

namespace imagesaver::settings {

TFolderOptions ParseFolderOptions(const QString& value)
{
    TFolderOptions options;
    const QStringList words = value.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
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
    return words.join(QLatin1Char(' '));
}

TFolderOptions ReadFolderOptions(const QString& listedKey)
{
    if (!SettingsFile)
        return {};
    return ParseFolderOptions(SettingsFile->ReadText(kFolderOptionsSection, listedKey, QString()));
}

}  // namespace imagesaver::settings
