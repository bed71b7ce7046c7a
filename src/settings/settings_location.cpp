#include "settings/settings_location.h"

#include "platform/path_mapping.h"
#include "platform/user_store.h"
#include "settings/folder_listing.h"
#include "settings/listed_entry.h"

namespace imagesaver::settings {

namespace {

// InstallFolder from the per-user store, in the text of the store (before
// mapping); empty when no key exists.
QString InstallFolderFromStore(const QString& baseName)
{
    const QString ownKey = QStringLiteral("Software\\Orbitec\\") + baseName;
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

TSaverPlace LocateSaver(const QString& programPath)
{
    TSaverPlace place;
    place.ProgramPath = programPath;
    const qsizetype folderEnd = programPath.lastIndexOf(QLatin1Char('/')) + 1;
    place.ProgramFolder = programPath.left(folderEnd);
    const QString& folder = place.ProgramFolder;
    // The program file's own name: on Linux ":" and "\" are ordinary
    // characters of a name (a link "Photos: 2020" reads "Photos: 2020.002").
    QString& baseName = place.BaseName;
    baseName = SaverBaseNameOf(programPath.mid(folderEnd));

    // A name shortened to 8.3 (SUNSET~1) finds its long settings file by the
    // part before the "~". A file of the exact name wins: on Linux "~" is an
    // ordinary character of long names too.
    if (baseName.contains(QLatin1Char('~')) && !platform::IsExistingFile(folder + baseName + QStringLiteral(".002"))) {
        QStringList names;
        ListFolderFiles(folder, baseName.left(baseName.indexOf(QLatin1Char('~'))) + QStringLiteral("*.002"), names, false);
        if (!names.isEmpty())
            baseName = names.front();
    }

    place.SettingsPath = folder + baseName + QStringLiteral(".002");
    place.SettingsFileFound = platform::IsExistingFile(place.SettingsPath);
    if (!place.SettingsFileFound) {
        // As on Windows, the settings file's name is matched without regard to case.
        const QString found = FindFileInFolder(folder, baseName + QStringLiteral(".002"));
        place.SettingsFileFound = !found.isEmpty();
        if (place.SettingsFileFound)
            place.SettingsPath = found;
    }

    const QString stored = InstallFolderFromStore(baseName);
    if (stored.size() >= 3) {
        const QString mapped = platform::MapListedPath(stored);
        place.InstallFolder =
            WithFinalSeparator(mapped.isEmpty() ? QString(stored).replace(QLatin1Char('\\'), QLatin1Char('/')) : mapped);
    }
    if (place.InstallFolder.size() < 3) {
        place.InstallFolder = platform::IsExistingFolder(QString::fromLatin1(kFirstDefaultInstallFolder))
                                  ? QString::fromLatin1(kFirstDefaultInstallFolder)
                                  : QString::fromLatin1(kSecondDefaultInstallFolder);
    }

    place.TempPicturePath = folder + QStringLiteral("tempimagefile");
    return place;
}

}  // namespace imagesaver::settings
