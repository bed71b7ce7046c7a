#include "settings/settings_location.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>

#include "platform/debug_log.h"
#include "platform/executable_path.h"
#include "platform/file_name_text.h"
#include "platform/path_mapping.h"
#include "platform/user_store.h"
#include "settings/saver_settings.h"
#include "settings/settings_file.h"

namespace imagesaver::settings {

QString ProgramFolder;
QString SaverBaseName;
QString SettingsPath;
QString InstallFolder;
QString TempPicturePath;
QStringList ScratchList;

namespace {

bool IsSeparator(QChar c) { return c == QLatin1Char('/') || c == QLatin1Char('\\'); }

// The file-name part: what follows the last "\", "/" or ":".
QString FileNamePart(const QString& path)
{
    for (qsizetype i = path.size() - 1; i >= 0; --i)
        if (IsSeparator(path[i]) || path[i] == QLatin1Char(':'))
            return path.mid(i + 1);
    return path;
}

QString WithSlash(QString folder)
{
    if (!folder.isEmpty() && !IsSeparator(folder.back()))
        folder += QLatin1Char('/');
    return folder;
}

// A file in `folder` named `name`, or one whose name equals it without regard
// to case; empty when neither exists.
QString FindFileIn(const QString& folder, const QString& name)
{
    if (folder.isEmpty() || name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return {};
    const QString exact = folder + name;
    if (IsExistingFile(exact))
        return exact;
    const QString mapped = MapListedPath(exact);
    return IsExistingFile(mapped) ? mapped : QString();
}

// InstallFolder from the per-user store, in the text of the store (before
// mapping); empty when no key exists.
QString InstallFolderFromStore()
{
    const QString ownKey = QStringLiteral("Software\\Orbitec\\") + SaverBaseName;
    const QString editionKey = ProEdition ? QStringLiteral("Software\\Orbitec\\PrismPro")
                                          : QStringLiteral("Software\\Orbitec\\PrismSaver");
    for (const QString& key : {ownKey, editionKey}) {
        if (UserStoreKeyExists(key)) {
            // One separator at the end, also when the value has its own.
            QString folder = UserStoreValue(key, QStringLiteral("@")).value_or(QString());
            while (!folder.isEmpty() && IsSeparator(folder.back()))
                folder.chop(1);
            return folder + QLatin1Char('\\');
        }
    }
    return {};
}

}  // namespace

namespace {

QChar FoldChar(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 0x80)
        return QChar(u >= 'A' && u <= 'Z' ? static_cast<char16_t>(u + 32) : u);
    return c.toCaseFolded();
}

// Iterative wildcard match with one back-tracking point (never exponential),
// folding case one character at a time so that nothing is allocated.
bool MatchesFoldedMask(const QString& name, const QString& foldedMask)
{
    const qsizetype n = name.size(), m = foldedMask.size();
    qsizetype t = 0, p = 0, starP = -1, starT = 0;
    while (t < n) {
        const QChar c = FoldChar(name[t]);
        if (p < m && (foldedMask[p] == QLatin1Char('?') || foldedMask[p] == c)) {
            ++t;
            ++p;
        } else if (p < m && foldedMask[p] == QLatin1Char('*')) {
            starP = p++;
            starT = t;
        } else if (starP >= 0) {
            p = starP + 1;
            t = ++starT;
        } else {
            return false;
        }
    }
    while (p < m && foldedMask[p] == QLatin1Char('*'))
        ++p;
    return p == m;
}

// The names of the files (not folders; hidden ones too) of a folder, in the
// platform's order; those of its sub-folders into `folders` when given.
QStringList FolderFileNames(const QString& folder, QStringList* folders = nullptr)
{
    QStringList names;
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir) {
        const QString mapped = MapListedPath(folder);
        if (!mapped.isEmpty() && mapped != folder)
            dir = ::opendir(QFile::encodeName(mapped).constData());
        if (!dir)
            return names;
    }
    const int dirFd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        const char* raw = entry->d_name;
        if (raw[0] == '.' && (raw[1] == '\0' || (raw[1] == '.' && raw[2] == '\0')))
            continue;
        bool isFolder = entry->d_type == DT_DIR;
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            struct stat info {};
            isFolder = ::fstatat(dirFd, raw, &info, 0) == 0 && S_ISDIR(info.st_mode);
        }
        const std::optional<QString> name = FileNameText(raw, WithSlash(folder));
        if (!name)
            continue;
        if (!isFolder)
            names.append(*name);
        else if (folders)
            folders->append(*name);
    }
    ::closedir(dir);
    return names;
}

// The names matching `mask`, sorted by name without regard to case (ties in
// code order, so the order never depends on the file system). Sorting on
// keys folded once is several times faster than folding in each comparison.
QList<TFolderEntry> MatchingSortedEntries(const QStringList& names, const QString& mask)
{
    const QString folded = mask.toCaseFolded();
    QList<TFolderEntry> matching;
    for (const QString& name : names)
        if (MatchesFoldedMask(name, folded))
            matching.append(TFolderEntry{name, name.toCaseFolded()});
    std::sort(matching.begin(), matching.end(), [](const TFolderEntry& a, const TFolderEntry& b) {
        return a.Folded != b.Folded ? a.Folded < b.Folded : a.Name < b.Name;
    });
    return matching;
}

QStringList MatchingSorted(const QStringList& names, const QString& mask)
{
    QStringList sorted;
    const QList<TFolderEntry> entries = MatchingSortedEntries(names, mask);
    sorted.reserve(entries.size());
    for (const TFolderEntry& entry : entries)
        sorted.append(entry.Name);
    return sorted;
}

}  // namespace

bool MatchesMask(const QString& name, const QString& mask)
{
    return MatchesFoldedMask(name, mask.toCaseFolded());
}

void ListFolderFilesMatching(const QString& folder, const QStringList& masks, QList<QList<TFolderEntry>>& lists,
                             QList<TFolderEntry>* subFolders)
{
    QStringList folders;
    const QStringList names = FolderFileNames(WithSlash(folder), subFolders ? &folders : nullptr);
    lists.clear();
    for (const QString& mask : masks)
        lists.append(MatchingSortedEntries(names, mask));
    if (subFolders)
        *subFolders = MatchingSortedEntries(folders, QStringLiteral("*"));
}

void ListFolderFiles(const QString& folderIn, const QString& mask, QStringList& list, bool keepExtension)
{
    list = MatchingSorted(FolderFileNames(WithSlash(folderIn)), mask);
    if (!keepExtension) {
        for (QString& name : list) {
            const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
            if (dot >= 0)
                name.truncate(dot);
        }
    }
}

int PosNoCase(const QString& part, const QString& text)
{
    return static_cast<int>(text.toLower().indexOf(part.toLower())) + 1;
}

namespace {

// `name` cut before the first occurrence of its extension.
QString NameNoExt(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return name;
    const QString extension = name.mid(dot);
    return name.left(name.indexOf(extension));
}

}  // namespace

QString FileNameNoExt(const QString& path) { return NameNoExt(FileNamePart(path)); }

QString SaverBaseNameOf(const QString& executableName) { return NameNoExt(executableName); }

void LocateSettingsFile()
{
    for (QStringList* list : {&SaverSettings.PictureList, &SaverSettings.MusicList, &SaverSettings.FlashList,
                              &SaverSettings.VideoList, &SaverSettings.WebList, &ScratchList})
        list->clear();

    const QString executable = ExecutablePath();
    const qsizetype folderEnd = executable.lastIndexOf(QLatin1Char('/')) + 1;
    ProgramFolder = executable.left(folderEnd);
    // The executable's own file name: on Linux ":" and "\" are ordinary
    // characters of a name (a link "Photos: 2020" reads "Photos: 2020.002").
    SaverBaseName = SaverBaseNameOf(executable.mid(folderEnd));

    // A name shortened to 8.3 (SUNSET~1) finds its long settings file by the
    // part before the "~". A file of the exact name wins: on Linux "~" is an
    // ordinary character of long names too.
    if (SaverBaseName.contains(QLatin1Char('~'))
        && !IsExistingFile(ProgramFolder + SaverBaseName + QStringLiteral(".002"))) {
        QStringList names;
        ListFolderFiles(ProgramFolder, SaverBaseName.left(SaverBaseName.indexOf(QLatin1Char('~'))) + QStringLiteral("*.002"),
                        names, false);
        if (!names.isEmpty())
            SaverBaseName = names.front();
    }

    SettingsPath = ProgramFolder + SaverBaseName + QStringLiteral(".002");
    if (!IsExistingFile(SettingsPath)) {
        // As on Windows, the settings file's name is matched without regard to case.
        const QString found = FindFileIn(ProgramFolder, SaverBaseName + QStringLiteral(".002"));
        if (!found.isEmpty())
            SettingsPath = found;
    }

    const QString stored = InstallFolderFromStore();
    if (stored.size() >= 3) {
        const QString mapped = MapListedPath(stored);
        InstallFolder = WithSlash(mapped.isEmpty() ? QString(stored).replace(QLatin1Char('\\'), QLatin1Char('/')) : mapped);
    }
    if (InstallFolder.size() < 3) {
        InstallFolder = IsExistingFolder(QString::fromLatin1(kFirstDefaultInstallFolder))
                            ? QString::fromLatin1(kFirstDefaultInstallFolder)
                            : QString::fromLatin1(kSecondDefaultInstallFolder);
    }

    TempPicturePath = ProgramFolder + QStringLiteral("tempimagefile");
    SaverSettings.TempPicturePath = TempPicturePath;

    if (!SettingsFile)
        SettingsFile = std::make_unique<TSettingsFile>(SettingsPath);
    DebugLog("settings", QStringLiteral("settings file %1, support folder %2").arg(SettingsFile->FileName(), InstallFolder));
}

void ResetSettingsLocation()
{
    SettingsFile.reset();
    ProgramFolder.clear();
    SaverBaseName.clear();
    SettingsPath.clear();
    InstallFolder.clear();
    TempPicturePath.clear();
    ScratchList.clear();
}

QString ExpandHomeFolder(const QString& path)
{
    for (const QLatin1String prefix : {QLatin1String("~"), QLatin1String("$HOME"), QLatin1String("${HOME}")}) {
        if (path.startsWith(prefix) && (path.size() == prefix.size() || IsSeparator(path[prefix.size()]))) {
            QString home = QDir::homePath();
            if (home.endsWith(QLatin1Char('/')))
                home.chop(1);
            return home + path.mid(prefix.size());
        }
    }
    return path;
}

bool ResolveListedPath(QString& path)
{
    path.replace(QStringLiteral("**"), QStringLiteral("="));
    if (path.isEmpty())
        return false;
    if (path.contains(QStringLiteral("://")))
        return true;
    path = ExpandHomeFolder(path);
    if (IsSeparator(path.back())) {
        // A folder, accepted unchecked; given in Linux form when its drive maps.
        const QString mapped = MapListedPath(path);
        if (!mapped.isEmpty())
            path = mapped;
        return true;
    }
    const QString mapped = MapListedPath(path);
    if (IsExistingFile(mapped)) {
        path = mapped;
        return true;
    }
    const QString name = FileNamePart(path);
    for (const QString& folder : {ProgramFolder, InstallFolder.isEmpty() ? QString() : InstallFolder + QStringLiteral("sample/")}) {
        const QString found = FindFileIn(folder, name);
        if (!found.isEmpty()) {
            path = found;
            return true;
        }
    }
    // Users write folders without the final separator too. Checked last, so
    // that a package's file entries find their files as they always did.
    if (IsExistingFolder(mapped)) {
        path = WithSlash(mapped);
        return true;
    }
    return false;
}

}  // namespace imagesaver::settings
