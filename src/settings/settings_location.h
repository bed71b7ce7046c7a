#pragma once
#include <QString>
#include <QStringList>

#include "settings/listed_entry.h"

namespace imagesaver::settings {

// Where a saver's files are, as found from the path of its program file (a
// saver's link, or the program itself). All paths here are in Linux form:
// "/" separated, folders ending in "/".
struct TSaverPlace {
    // The program file the saver was opened from (links not resolved).
    QString ProgramPath;
    // Its folder.
    QString ProgramFolder;
    // Base name of the settings file and of the per-user store key.
    QString BaseName;
    // ProgramFolder + BaseName + ".002" (as found without regard to case).
    QString SettingsPath;
    // Whether the settings file was there when the saver was located.
    bool SettingsFileFound = false;
    // The saver's support folder (readme.txt, sample/, background/), ending
    // in "/"; found through the per-user store key Software\Orbitec\<base
    // name>, then Software\Orbitec\PrismPro, then the fixed folders below.
    QString InstallFolder;
    // ProgramFolder + "tempimagefile".
    QString TempPicturePath;

    // The folders its listed files are looked for in.
    TListedFolders ListedFolders() const { return {ProgramFolder, InstallFolder}; }
};

// This build is the professional edition: its fallback store key is
// Software\Orbitec\PrismPro.
inline constexpr bool ProEdition = true;
// The fixed support folders: the first when it exists, else the second.
inline constexpr const char* kFirstDefaultInstallFolder = "/usr/local/share/PrismPro/";
inline constexpr const char* kSecondDefaultInstallFolder = "/usr/share/PrismSaver/";

// Where the saver whose program file is `programPath` (absolute) keeps its
// files. Reads the program's folder and the per-user store; writes nothing.
TSaverPlace LocateSaver(const QString& programPath);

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
// looked up further by LocateSaver.
QString SaverBaseNameOf(const QString& executableName);

}  // namespace imagesaver::settings
