#include "platform/executable_path.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <sys/stat.h>
#include <unistd.h>

namespace imagesaver::platform {

namespace {

// Removes "." components and repeated "/" but keeps ".." as it stands: a
// lexical ".." would step out of a linked folder differently than the kernel.
QString Tidy(const QString& path)
{
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QStringList kept;
    for (const QString& part : parts)
        if (part != QLatin1String("."))
            kept.append(part);
    return QLatin1Char('/') + kept.join(QLatin1Char('/'));
}

bool IsExecutableFile(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    return ::stat(native.constData(), &info) == 0 && S_ISREG(info.st_mode)
           && ::access(native.constData(), X_OK) == 0;
}

}  // namespace

QString ResolveExecutablePath(const QString& argv0, const QString& currentFolder,
                              const QString& pathVariable)
{
    if (argv0.isEmpty())
        return {};
    if (argv0.startsWith(QLatin1Char('/')))
        return Tidy(argv0);
    if (argv0.contains(QLatin1Char('/')))
        return Tidy(currentFolder + QLatin1Char('/') + argv0);
    // A bare name was found through PATH by the shell; an empty PATH entry
    // stands for the current folder.
    for (const QString& entry : pathVariable.split(QLatin1Char(':'))) {
        QString folder = entry.isEmpty() ? currentFolder : entry;
        if (!folder.startsWith(QLatin1Char('/')))
            folder = currentFolder + QLatin1Char('/') + folder;
        const QString candidate = folder + QLatin1Char('/') + argv0;
        if (IsExecutableFile(candidate))
            return Tidy(candidate);
    }
    return Tidy(currentFolder + QLatin1Char('/') + argv0);
}

QString ExecutablePath(const QString& argv0)
{
    if (argv0.isEmpty()) {
        // Started without argv[0]: the kernel's path (links resolved) is all there is.
        return QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    }
    return ResolveExecutablePath(argv0, QDir::currentPath(), qEnvironmentVariable("PATH"));
}

}  // namespace imagesaver::platform
