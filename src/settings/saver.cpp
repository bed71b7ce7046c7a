#include "settings/saver.h"

#include "platform/debug_log.h"
#include "platform/path_mapping.h"
#include "platform/random.h"
#include "platform/user_store.h"
#include "settings/settings_record_io.h"

namespace imagesaver::settings {

bool TSaver::IsProgramsOwn() const
{
    return !Place.SettingsPath.isEmpty() && Place.SettingsPath == platform::UsersOwnSaverPath() + QStringLiteral(".002");
}

bool TSaver::IsUsersOwn() const
{
    // As it was opened: the show asks this as it starts, on its own thread,
    // which must not wait for a saver on a share that stalls.
    return IsProgramsOwn() || File->LastReadValue(QStringLiteral("Set"), QStringLiteral("KeysSteerShow")).has_value();
}

TSaverOpening OpenSaver(const QString& programPath, const TPictureListing& listing)
{
    if (programPath.isEmpty())
        return {std::nullopt, QStringLiteral("no program file to open a saver from")};
    if (!programPath.startsWith(QLatin1Char('/')) || programPath.endsWith(QLatin1Char('/')))
        return {std::nullopt, QStringLiteral("%1 names no program file").arg(programPath)};
    // Every listed name is looked up in folders that do not change meanwhile.
    const platform::TFolderListingScope listingScope;
    platform::RandomizeFromClock();
    TSaver saver;
    saver.Place = LocateSaver(programPath);
    saver.File = std::make_unique<TSettingsFile>(saver.Place.SettingsPath, programPath);
    platform::DebugLog("settings", QStringLiteral("settings file %1, support folder %2").arg(saver.File->FileName(), saver.Place.InstallFolder));
    saver.Record.TempPicturePath = saver.Place.TempPicturePath;
    ReadMediaLists(*saver.File, saver.ListedFolders(), listing, saver.Record);
    LoadSettings(*saver.File, saver.Place.InstallFolder, saver.Record);
    return {std::move(saver), QString()};
}

}  // namespace imagesaver::settings
