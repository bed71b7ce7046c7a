#include "startup/show_overrides.h"

#include "picture/caption_template.h"
#include "platform/debug_log.h"
#include "platform/user_store.h"
#include "platform/xscreensaver_settings.h"
#include "settings/folder_exclusion.h"
#include "settings/listed_entry.h"
#include "settings/media_lists.h"
#include "settings/saver_settings.h"
#include "settings/settings_location.h"

#include <QDir>
#include <QFileInfo>

namespace imagesaver::startup {

namespace {

// The walk entries of the folders and files given, in the order given: a
// folder with every picture format, as a folder chosen by a user is read.
QList<settings::TPictureWalkEntry> PicturesOf(const QStringList& entries, bool subFolders)
{
    QList<settings::TPictureWalkEntry> pictures;
    for (const QString& typed : entries) {
        const settings::TListedEntry entry = settings::ResolveListedEntry(UserPath(typed));
        if (entry.IsExistingFolder())
            pictures.append({entry.Path, settings::TFolderOptions{true, subFolders, {}}});
        else if (entry.Kind == settings::TListedEntryKind::File)
            pictures.append({entry.Path, {}, true});
        else
            platform::DebugLog("settings", QStringLiteral("--pictures %1: no such folder or file").arg(typed));
    }
    return pictures;
}

}  // namespace

QString UserPath(const QString& typed)
{
    return QDir::cleanPath(QDir::current().absoluteFilePath(settings::ExpandHomeFolder(typed)));
}

std::optional<QString> SaverPathFromOption(const QString& typed)
{
    QString path = UserPath(typed);
    if (path.endsWith(QLatin1String(".002")))
        path.chop(4);
    if (!QFileInfo(path + QStringLiteral(".002")).isFile())
        return std::nullopt;
    return path;
}

std::optional<QString> PersonalSaverPath(const QString& executablePath)
{
    const QFileInfo program(executablePath);
    if (program.fileName() != QLatin1String("imagesaver") || QFileInfo::exists(executablePath + QStringLiteral(".002")))
        return std::nullopt;
    return platform::UsersOwnSaverPath();
}

void ApplyShowOverrides(const TShowOverrides& overrides, settings::TSaverSetting& settings)
{
    if (overrides.Interval)
        settings.ImageInterval = *overrides.Interval;
    if (overrides.Speed)
        settings.EffectSpeed = *overrides.Speed;
    if (overrides.Shuffle)
        settings.RandomImage = *overrides.Shuffle;
    if (overrides.PlayMusic)
        settings.PlayMusic = *overrides.PlayMusic;
    if (overrides.Caption) {
        settings.CaptionTemplate = picture::CaptionTemplateFromOption(*overrides.Caption);
        // Asked for by name: shown, also where the saver hides its own.
        if (!settings.CaptionTemplate.isEmpty())
            settings.ForceHide = false;
    }
    if (!overrides.Pictures.isEmpty()) {
        settings.PictureEntries = PicturesOf(overrides.Pictures, overrides.SubFolders);
        settings.PictureList.clear();  // walked from the entries
    }
    if (!overrides.Exclude.isEmpty()) {
        bool anyFolder = false;
        for (settings::TPictureWalkEntry& entry : settings.PictureEntries) {
            if (!entry.Path.endsWith(QLatin1Char('/')))
                continue;
            entry.Options.Exclude = settings::MergedExcludePatterns(entry.Options.Exclude, overrides.Exclude);
            anyFolder = true;
        }
        if (anyFolder)
            settings.PictureList.clear();  // walked again, leaving them out
    }
    if (!overrides.Music.isEmpty()) {
        QStringList music;
        QStringList deepFolders;
        for (const QString& typed : overrides.Music) {
            const settings::TListedEntry entry = settings::ResolveListedEntry(UserPath(typed));
            if (entry.IsFound())
                music << entry.Path;
            else
                platform::DebugLog("settings", QStringLiteral("--music %1: no such folder or file").arg(typed));
            if (entry.IsExistingFolder() && overrides.MusicSubFolders)
                deepFolders << entry.Path;
        }
        settings.MusicList = music;
        settings.MusicSubFolderEntries = deepFolders;
        if (!music.isEmpty() && !overrides.PlayMusic)
            settings.PlayMusic = true;
    }
}

QString MissingOneRunPath(const TShowOverrides& overrides)
{
    const std::pair<const char*, const QStringList*> options[] = {{"--pictures", &overrides.Pictures},
                                                                  {"--music", &overrides.Music}};
    for (const auto& [option, typed] : options) {
        for (const QString& entry : *typed) {
            if (!settings::ResolveListedEntry(UserPath(entry)).IsFound())
                return QStringLiteral("%1 %2: no such folder or file").arg(QLatin1String(option), entry);
        }
    }
    return QString();
}

void UseXScreenSaverPicturesWhenNoneListed(settings::TSaverSetting& settings)
{
    if (!settings.PictureEntries.isEmpty() || !settings.PictureList.isEmpty())
        return;
    const QString typed = platform::XScreenSaverImageFolder();
    if (typed.isEmpty())
        return;
    const QString folder = UserPath(typed);
    if (!QFileInfo(folder).isDir()) {
        platform::DebugLog("settings", QStringLiteral("XScreenSaver's image folder %1 does not exist").arg(folder));
        return;
    }
    platform::DebugLog("settings", QStringLiteral("no pictures listed: using XScreenSaver's image folder %1").arg(folder));
    settings.PictureEntries = PicturesOf({folder}, true);
}

}  // namespace imagesaver::startup
