#include "settings/settings_location.h"

#include "platform/debug_log.h"
#include "platform/executable_path.h"
#include "platform/path_mapping.h"
#include "platform/user_store.h"
#include "settings/folder_listing.h"
#include "settings/listed_entry.h"
#include "settings/saver_settings.h"
#include "settings/settings_file.h"

namespace imagesaver::settings {

QString ProgramFolder;
QString SaverBaseName;
QString SettingsPath;
QString InstallFolder;
QString TempPicturePath;

namespace {

// InstallFolder from the per-user store, in the text of the store (before
// mapping); empty when no key exists.
QString InstallFolderFromStore()
{
    const QString ownKey = QStringLiteral("Software\\Orbitec\\") + SaverBaseName;
    const QString editionKey = ProEdition ? QStringLiteral("Software\\Orbitec\\PrismPro")
                                          : QStringLiteral("Software\\Orbitec\\PrismSaver");
    for (const QString& key : {ownKey, editionKey}) {
        if (platform::UserStoreKeyExists(key)) {
            // One separator at the end, also when the value has its own.
            QString folder = platform::UserStoreValue(key, QStringLiteral("@")).value_or(QString());
            while (!folder.isEmpty() && IsPathSeparator(folder.back()))
                folder.chop(1);
            return folder + QLatin1Char('\\');
        }
    }
    return {};
}

}  // namespace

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

QString FileNamePart(const QString& path)
{
    for (qsizetype i = path.size() - 1; i >= 0; --i)
        if (IsPathSeparator(path[i]) || path[i] == QLatin1Char(':'))
            return path.mid(i + 1);
    return path;
}

QString FileNameNoExt(const QString& path) { return NameNoExt(FileNamePart(path)); }

QString SaverBaseNameOf(const QString& executableName) { return NameNoExt(executableName); }

bool SaverIsUsersOwn()
{
    if (!SettingsPath.isEmpty() && SettingsPath == platform::UsersOwnSaverPath() + QStringLiteral(".002"))
        return true;
    return SettingsFile && SettingsFile->HasKey(QStringLiteral("Set"), QStringLiteral("KeysSteerShow"));
}

void LocateSettingsFile()
{
    for (QStringList* list : {&SaverSettings.PictureList, &SaverSettings.MusicList, &SaverSettings.FlashList,
                              &SaverSettings.VideoList, &SaverSettings.WebList})
        list->clear();

    const QString executable = platform::ExecutablePath();
    const qsizetype folderEnd = executable.lastIndexOf(QLatin1Char('/')) + 1;
    ProgramFolder = executable.left(folderEnd);
    // The executable's own file name: on Linux ":" and "\" are ordinary
    // characters of a name (a link "Photos: 2020" reads "Photos: 2020.002").
    SaverBaseName = SaverBaseNameOf(executable.mid(folderEnd));

    // A name shortened to 8.3 (SUNSET~1) finds its long settings file by the
    // part before the "~". A file of the exact name wins: on Linux "~" is an
    // ordinary character of long names too.
    if (SaverBaseName.contains(QLatin1Char('~'))
        && !platform::IsExistingFile(ProgramFolder + SaverBaseName + QStringLiteral(".002"))) {
        QStringList names;
        ListFolderFiles(ProgramFolder, SaverBaseName.left(SaverBaseName.indexOf(QLatin1Char('~'))) + QStringLiteral("*.002"),
                        names, false);
        if (!names.isEmpty())
            SaverBaseName = names.front();
    }

    SettingsPath = ProgramFolder + SaverBaseName + QStringLiteral(".002");
    if (!platform::IsExistingFile(SettingsPath)) {
        // As on Windows, the settings file's name is matched without regard to case.
        const QString found = FindFileInFolder(ProgramFolder, SaverBaseName + QStringLiteral(".002"));
        if (!found.isEmpty())
            SettingsPath = found;
    }

    const QString stored = InstallFolderFromStore();
    if (stored.size() >= 3) {
        const QString mapped = platform::MapListedPath(stored);
        InstallFolder = WithFinalSeparator(mapped.isEmpty() ? QString(stored).replace(QLatin1Char('\\'), QLatin1Char('/')) : mapped);
    }
    if (InstallFolder.size() < 3) {
        InstallFolder = platform::IsExistingFolder(QString::fromLatin1(kFirstDefaultInstallFolder))
                            ? QString::fromLatin1(kFirstDefaultInstallFolder)
                            : QString::fromLatin1(kSecondDefaultInstallFolder);
    }

    TempPicturePath = ProgramFolder + QStringLiteral("tempimagefile");
    SaverSettings.TempPicturePath = TempPicturePath;

    if (!SettingsFile)
        SettingsFile = std::make_unique<TSettingsFile>(SettingsPath);
    platform::DebugLog("settings", QStringLiteral("settings file %1, support folder %2").arg(SettingsFile->FileName(), InstallFolder));
}

TListedFolders LocatedListedFolders() { return {ProgramFolder, InstallFolder}; }

void ResetSettingsLocation()
{
    SettingsFile.reset();
    ProgramFolder.clear();
    SaverBaseName.clear();
    SettingsPath.clear();
    InstallFolder.clear();
    TempPicturePath.clear();
}

}  // namespace imagesaver::settings
