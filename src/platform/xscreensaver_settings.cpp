#include "platform/xscreensaver_settings.h"

#include <QDir>
#include <QStringList>

#include "platform/debug_log.h"
#include "platform/regular_file.h"

namespace imagesaver::platform {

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
    // The file is small; a huge one (or a device in its place) is not
    // XScreenSaver's.
    QString error;
    const std::optional<QByteArray> text = ReadRegularFile(XScreenSaverSettingsPath(), kMaxXScreenSaverFileSize, &error);
    if (!text) {
        DebugLog("settings", QStringLiteral("XScreenSaver's settings not read: %1").arg(error));
        return QString();
    }
    return ImageFolderFromXScreenSaverFile(QString::fromUtf8(*text));
}

QString XScreenSaverSettingsPath() { return QDir::homePath() + QStringLiteral("/.xscreensaver"); }

}  // namespace imagesaver::platform
