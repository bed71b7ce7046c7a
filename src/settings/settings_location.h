#pragma once
#include <QString>
#include <QStringList>

namespace imagesaver::settings {

// Where a saver's files are. All paths here are in Linux form: "/" separated,
// folders ending in "/".

// Folder of the executable (its path as started, links not resolved).
extern QString ProgramFolder;
// Base name of the settings file and of the per-user store key.
extern QString SaverBaseName;
// ProgramFolder + SaverBaseName + ".002".
extern QString SettingsPath;
// The saver's support folder (readme.txt, sample/, background/), ending in
// "/"; found through the per-user store key Software\Orbitec\<base name>,
// then Software\Orbitec\PrismPro, then the fixed folders below.
extern QString InstallFolder;
// ProgramFolder + "tempimagefile" (also kept in SaverSettings).
extern QString TempPicturePath;
// A scratch list for key listings.
extern QStringList ScratchList;

// This build is the professional edition: its fallback store key is
// Software\Orbitec\PrismPro.
inline constexpr bool ProEdition = true;
// The fixed support folders: the first when it exists, else the second.
inline constexpr const char* kFirstDefaultInstallFolder = "/usr/local/share/PrismPro/";
inline constexpr const char* kSecondDefaultInstallFolder = "/usr/share/PrismSaver/";

// Derives the values above from the executable path
// (platform/executable_path.h), creates or empties the five media lists of
// SaverSettings and the scratch list, and binds SettingsFile when it is not
// bound yet.
void LocateSettingsFile();

// Turns a path as the authoring tool or a user listed it into one that exists
// here: "**" becomes "="; addresses holding "://" stand; a leading "~",
// "$HOME" or "${HOME}" (alone or before a separator) becomes the home folder;
// a path ending in "\" or "/" is a folder, accepted unchecked (in Linux
// form); a file found at the path, then beside the executable, then in
// InstallFolder + "sample/" (by its file name) gives that file's path; else an
// existing folder at the path gives the folder's path with a final "/". False
// for empty text and for a file or folder found nowhere; `path` then holds the
// text with "=" restored (and the home folder expanded).
bool ResolveListedPath(QString& path);

// `path` with a leading "~", "$HOME" or "${HOME}" replaced by the home folder.
QString ExpandHomeFolder(const QString& path);

// Empties `list`, then adds the names of the files (not folders; hidden ones
// too) in `folder` that match `mask` ("*" any run, "?" any one character,
// letters without regard to case), sorted by name; without extension (up to
// the last ".") when keepExtension is false.
void ListFolderFiles(const QString& folder, const QString& mask, QStringList& list, bool keepExtension);

// ListFolderFiles for several masks over one reading of the folder: `lists`
// gets one sorted list per mask of the names (with extension), each with its
// case-folded form; `subFolders`, when given, the folder's sub-folders
// (hidden ones too), sorted the same way.
struct TFolderEntry {
    QString Name;
    QString Folded;
};
void ListFolderFilesMatching(const QString& folder, const QStringList& masks, QList<QList<TFolderEntry>>& lists,
                             QList<TFolderEntry>* subFolders = nullptr);

// 1-based position of `part` in `text`, both lower-cased; 0 when absent.
int PosNoCase(const QString& part, const QString& text);

// The file-name part of `path` (after the last "\", "/" or ":") cut before
// the first occurrence of its extension: x.jpg.jpg gives x, b.c.jpg gives b.c.
QString FileNameNoExt(const QString& path);

// The base name of the settings file of the program file `executableName`
// (a file name, no folder): the name cut before the first occurrence of its
// extension, so "Trip.2019" reads "Trip.002". A name shortened to 8.3 is
// looked up further by LocateSettingsFile.
QString SaverBaseNameOf(const QString& executableName);

// Whether `name` matches the wildcard `mask` without regard to letter case.
bool MatchesMask(const QString& name, const QString& mask);

// Forgets the bound settings file and the located values, so that a test or a
// tool can locate again as if the process had just started.
void ResetSettingsLocation();

}  // namespace imagesaver::settings
