/*
 * Resolves an XDG base folder: the variable's value when it is absolute, else the home folder plus
 * the suffix.
 */
#include "platform/xdg_folders.h"

#include <QDir>

namespace imagesaver::platform {

QString XdgBaseFolder(const char* variable, const char* defaultUnderHome)
{
    const QString base = qEnvironmentVariable(variable);
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        return QDir::homePath() + QLatin1String(defaultUnderHome);
    return base;
}

}  // namespace imagesaver::platform
