#pragma once
#include <QString>
#include <QStringList>

#include "settings/listed_entry.h"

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

// This build is the professional edition: its fallback store key is
// Software\Orbitec\PrismPro.
inline constexpr bool ProEdition = true;
// The fixed support folders: the first when it exists, else the second.
inline constexpr const char* kFirstDefaultInstallFolder = "/usr/local/share/PrismPro/";
inline constexpr const char* kSecondDefaultInstallFolder = "/usr/share/PrismSaver/";

// The located saver's folders, where its listed files are looked for.
TListedFolders LocatedListedFolders();

// Derives the values above from the executable path
// (platform/executable_path.h), empties the five media lists of
// SaverSettings, and binds SettingsFile when it is not bound yet.
void LocateSettingsFile();

// 1-based position of `part` in `text`, both lower-cased; 0 when absent.
int PosNoCase(const QString& part, const QString& text);

// The file-name part of `path`: what follows the last "\", "/" or ":".
QString FileNamePart(const QString& path);

// FileNamePart cut before the first occurrence of its extension: x.jpg.jpg
// gives x, b.c.jpg gives b.c.
QString FileNameNoExt(const QString& path);

// The base name of the settings file of the program file `executableName`
// (a file name, no folder): the name cut before the first occurrence of its
// extension, so "Trip.2019" reads "Trip.002". A name shortened to 8.3 is
// looked up further by LocateSettingsFile.
QString SaverBaseNameOf(const QString& executableName);

// Whether the saver located is the user's own rather than a saver package:
// the program's own saver (platform::UsersOwnSaverPath) or one whose
// settings say whether keys steer its show (--new-saver writes that). Only
// such savers offer the steering keys; a package keeps its exit rules.
bool SaverIsUsersOwn();

// Forgets the bound settings file and the located values, so that a test or a
// tool can locate again as if the process had just started.
void ResetSettingsLocation();

}  // namespace imagesaver::settings
