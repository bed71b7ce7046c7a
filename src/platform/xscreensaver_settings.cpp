#include "platform/xscreensaver_settings.h"

#include "platform/debug_log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

QString ImageFolderFromXScreenSaverFile(const QString& text, const QString& home)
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
    if (value.contains(QLatin1String("://")))
        return QString();
    if (value == QLatin1String("~"))
        return home;
    if (value.startsWith(QLatin1String("~/")))
        return home + value.mid(1);
    return value;
}

QString XScreenSaverImageFolder()
{
    const QString home = QDir::homePath();
    QFile file(home + QStringLiteral("/.xscreensaver"));
    // The file is small; a huge one is not XScreenSaver's.
    if (!file.open(QIODevice::ReadOnly) || file.size() > 4 * 1024 * 1024)
        return QString();
    const QString folder = ImageFolderFromXScreenSaverFile(QString::fromUtf8(file.readAll()), home);
    if (folder.isEmpty())
        return QString();
    if (!QFileInfo(folder).isDir()) {
        DebugLog("settings", QStringLiteral("XScreenSaver's image folder %1 does not exist").arg(folder));
        return QString();
    }
    return folder;
}
