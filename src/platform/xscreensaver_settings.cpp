#include "platform/xscreensaver_settings.h"

#include <QDir>
#include <QFile>
#include <QStringList>

QString ImageFolderFromXScreenSaverFile(const QString& text)
{
    QString value;
    // Resource lines read "name:<blanks>value"; the last one counts, as it
    // does for XScreenSaver.
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        if (!trimmed.startsWith(QLatin1String("imageDirectory:")))
            continue;
        value = trimmed.mid(15).trimmed();
    }
    return value.contains(QLatin1String("://")) ? QString() : value;
}

QString XScreenSaverImageFolder()
{
    QFile file(QDir::homePath() + QStringLiteral("/.xscreensaver"));
    // The file is small; a huge one is not XScreenSaver's.
    if (!file.open(QIODevice::ReadOnly) || file.size() > 4 * 1024 * 1024)
        return QString();
    return ImageFolderFromXScreenSaverFile(QString::fromUtf8(file.readAll()));
}
