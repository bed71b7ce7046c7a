/*
 * Lists a folder's files through POSIX opendir/readdir, trying the mapped path again when the
 * folder cannot be opened at its own path. FolderFileNames gathers the raw names, MatchingSorted
 * keeps those matching the mask and orders them by folded name, and ListFolderFiles can then strip
 * the extensions. FindFileInFolder looks up a single file with the same fallback to the mapped
 * path.
 */
#include "settings/folder_listing.h"

#include <QFile>

#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>

#include "platform/file_name_text.h"
#include "platform/path_mapping.h"
#include "settings/listed_entry.h"
#include "settings/wildcard_mask.h"

namespace imagesaver::settings {

namespace {

// The names of the files (not folders; hidden ones too) of a folder, in the
// platform's order.
QStringList FolderFileNames(const QString& folder)
{
    QStringList names;
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir) {
        const QString mapped = platform::MapListedPath(folder);
        // The mapped path is tried only when it differs from the first, since an empty or
        // identical path would fail in the same way.
        if (!mapped.isEmpty() && mapped != folder)
            dir = ::opendir(QFile::encodeName(mapped).constData());
        if (!dir)
            return names;
    }
    const int dirFd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        const char* raw = entry->d_name;
        // Only "." and ".." are skipped; other names starting with a dot, which are hidden files,
        // are kept.
        if (raw[0] == '.' && (raw[1] == '\0' || (raw[1] == '.' && raw[2] == '\0')))
            continue;
        bool isFolder = entry->d_type == DT_DIR;
        // Symbolic links, and entries whose file system reports no type, are checked with fstatat,
        // which follows links. A link to a folder therefore counts as a folder, and one whose
        // target is gone counts as a file.
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            struct stat info {};
            isFolder = ::fstatat(dirFd, raw, &info, 0) == 0 && S_ISDIR(info.st_mode);
        }
        // Names that FileNameText cannot turn into text are left out of the list.
        const std::optional<QString> name = platform::FileNameText(raw, WithFinalSeparator(folder));
        if (!name)
            continue;
        if (!isFolder)
            names.append(*name);
    }
    ::closedir(dir);
    return names;
}

// The names matching `mask`, sorted as ListFolderFiles sorts them. Sorting on
// keys folded once is several times faster than folding in each comparison.
QStringList MatchingSorted(const QStringList& names, const QString& mask)
{
    struct TFolded {
        QString Name;
        QString Folded;
    };
    const QString foldedMask = mask.toCaseFolded();
    QList<TFolded> matching;
    for (const QString& name : names)
        if (MatchesFoldedMask(name, foldedMask))
            matching.append(TFolded{name, name.toCaseFolded()});
    std::sort(matching.begin(), matching.end(), [](const TFolded& a, const TFolded& b) {
        // Folded keys give the order without regard to case; equal keys fall back to code order,
        // so "B.jpg" comes before "b.jpg" on every file system.
        return a.Folded != b.Folded ? a.Folded < b.Folded : a.Name < b.Name;
    });
    QStringList sorted;
    sorted.reserve(matching.size());
    for (const TFolded& entry : matching)
        sorted.append(entry.Name);
    return sorted;
}

}  // namespace

void ListFolderFiles(const QString& folderIn, const QString& mask, QStringList& list, bool keepExtension)
{
    list = MatchingSorted(FolderFileNames(WithFinalSeparator(folderIn)), mask);
    if (!keepExtension) {
        for (QString& name : list) {
            // Cuts at the last dot: "a.b.jpg" becomes "a.b", and ".hidden" becomes empty.
            const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
            if (dot >= 0)
                name.truncate(dot);
        }
    }
}

QString FindFileInFolder(const QString& folder, const QString& name)
{
    // Refuses "." and "..", so the result is never the folder itself or its parent.
    if (folder.isEmpty() || name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return {};
    // The folder must already end in a separator, because the name is appended as it is.
    const QString exact = folder + name;
    if (platform::IsExistingFile(exact))
        return exact;
    // The mapped path is tried only when the exact path is not an existing file.
    const QString mapped = platform::MapListedPath(exact);
    return platform::IsExistingFile(mapped) ? mapped : QString();
}

}  // namespace imagesaver::settings
