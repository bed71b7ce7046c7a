#include "platform/xscreensaver_settings.h"

#include <QDir>
#include <QStringList>

#include "platform/debug_log.h"
#include "platform/regular_file.h"
#include "platform/xscreensaver_resources.h"

namespace imagesaver::platform {

QString ImageFolderFromXScreenSaverFile(const QString& text)
{
    // Read as XScreenSaver reads it: keys without regard to case, continued
    // lines, the last line of a key counts.
    const std::vector<TXScreenSaverResource> resources = ReadXScreenSaverResources(text.toUtf8());
    const TXScreenSaverResource* folder = FindXScreenSaverResource(resources, "imageDirectory");
    const QString value = folder ? QString::fromUtf8(folder->Value) : QString();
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
