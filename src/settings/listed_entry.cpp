#include "settings/listed_entry.h"

#include <QDir>

#include "platform/path_mapping.h"
#include "settings/folder_listing.h"
#include "settings/settings_location.h"

namespace imagesaver::settings {

QString WithFinalSeparator(QString folder)
{
    if (!folder.isEmpty() && !IsPathSeparator(folder.back()))
        folder += QLatin1Char('/');
    return folder;
}

QString ExpandHomeFolder(const QString& path)
{
    for (const QLatin1String prefix : {QLatin1String("~"), QLatin1String("$HOME"), QLatin1String("${HOME}")}) {
        if (path.startsWith(prefix) && (path.size() == prefix.size() || IsPathSeparator(path[prefix.size()]))) {
            QString home = QDir::homePath();
            if (home.endsWith(QLatin1Char('/')))
                home.chop(1);
            return home + path.mid(prefix.size());
        }
    }
    return path;
}

bool ResolveListedPath(QString& path, const TListedFolders& folders)
{
    path.replace(QStringLiteral("**"), QStringLiteral("="));
    if (path.isEmpty())
        return false;
    if (path.contains(QStringLiteral("://")))
        return true;
    path = ExpandHomeFolder(path);
    if (IsPathSeparator(path.back())) {
        // A folder, accepted unchecked; given in Linux form when its drive maps.
        const QString mapped = platform::MapListedPath(path);
        if (!mapped.isEmpty())
            path = mapped;
        return true;
    }
    const QString mapped = platform::MapListedPath(path);
    if (platform::IsExistingFile(mapped)) {
        path = mapped;
        return true;
    }
    const QString name = FileNamePart(path);
    for (const QString& folder : {folders.ProgramFolder, folders.InstallFolder.isEmpty()
                                                             ? QString()
                                                             : folders.InstallFolder + QStringLiteral("sample/")}) {
        const QString found = FindFileInFolder(folder, name);
        if (!found.isEmpty()) {
            path = found;
            return true;
        }
    }
    // Users write folders without the final separator too. Checked last, so
    // that a package's file entries find their files as they always did.
    if (platform::IsExistingFolder(mapped)) {
        path = WithFinalSeparator(mapped);
        return true;
    }
    return false;
}

TListedEntry ResolveListedEntry(const QString& listed, const TListedFolders& folders)
{
    TListedEntry entry;
    entry.Path = listed;
    if (!ResolveListedPath(entry.Path, folders))
        return entry;
    if (entry.Path.contains(QStringLiteral("://"))) {
        entry.Kind = TListedEntryKind::Address;
        return entry;
    }
    // ResolveListedPath ends every folder it accepts in a separator, also one
    // found without it; whatever else it accepts is an existing file.
    if (IsPathSeparator(entry.Path.back())) {
        entry.Kind = TListedEntryKind::Folder;
        while (entry.Path.endsWith(QStringLiteral("//")))
            entry.Path.chop(1);
        entry.Exists = platform::IsExistingFolder(entry.Path);
        return entry;
    }
    entry.Kind = TListedEntryKind::File;
    entry.Exists = true;
    return entry;
}

}  // namespace imagesaver::settings
