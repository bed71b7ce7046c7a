#include "platform/path_mapping.h"

#include <QFile>
#include <QStringList>

#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>

#include "platform/user_store.h"

namespace {

bool Exists(const QString& path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0;
}

// The entry of `folder` equal to `name` without regard to case; the first in
// name order when several are.
QString FindNoCase(const QString& folder, const QString& name)
{
    DIR* dir = ::opendir(QFile::encodeName(folder.isEmpty() ? QStringLiteral(".") : folder).constData());
    if (!dir)
        return {};
    const QString wanted = name.toCaseFolded();
    QStringList matches;
    while (const dirent* entry = ::readdir(dir)) {
        const QString candidate = QFile::decodeName(entry->d_name);
        if (candidate.size() == name.size() && candidate.toCaseFolded() == wanted)
            matches.append(candidate);
    }
    ::closedir(dir);
    if (matches.isEmpty())
        return {};
    std::sort(matches.begin(), matches.end());
    return matches.front();
}

}  // namespace

bool HasDriveLetter(const QString& path)
{
    return path.size() >= 2 && path[1] == QLatin1Char(':') && path[0].unicode() < 0x80 && path[0].isLetter();
}

QString MapListedPath(const QString& listed)
{
    QString path = listed;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (HasDriveLetter(path)) {
        const QString root = UserStoreDriveRoot(path[0]);
        if (root.isEmpty())
            return {};
        QString rest = path.mid(2);
        if (!rest.startsWith(QLatin1Char('/')))
            rest.prepend(QLatin1Char('/'));
        path = (root == QLatin1String("/") ? QString() : root) + rest;
    }
    if (path.isEmpty() || Exists(path))
        return path;

    // Walk the components, replacing each one that does not exist as written.
    const bool absolute = path.startsWith(QLatin1Char('/'));
    const bool folder = path.endsWith(QLatin1Char('/'));
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString built = absolute ? QStringLiteral("/") : QString();
    bool lost = false;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        QString part = parts[i];
        if (!lost && part != QLatin1String(".") && part != QLatin1String("..")
            && !Exists(built + part)) {
            const QString found = FindNoCase(built, part);
            if (found.isEmpty())
                lost = true;
            else
                part = found;
        }
        built += part;
        if (i + 1 < parts.size() || folder)
            built += QLatin1Char('/');
    }
    return built;
}

bool IsExistingFile(const QString& path)
{
    struct stat info {};
    return !path.isEmpty() && ::stat(QFile::encodeName(path).constData(), &info) == 0
           && !S_ISDIR(info.st_mode);
}

bool IsExistingFolder(const QString& path)
{
    struct stat info {};
    return !path.isEmpty() && ::stat(QFile::encodeName(path).constData(), &info) == 0
           && S_ISDIR(info.st_mode);
}
