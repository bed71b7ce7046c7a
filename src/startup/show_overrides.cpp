#include "startup/show_overrides.h"

#include "picture/caption_template.h"
#include "platform/debug_log.h"
#include "platform/owned_worker.h"
#include "platform/user_store.h"
#include "platform/xscreensaver_settings.h"
#include "settings/folder_exclusion.h"
#include "settings/listed_entry.h"
#include "settings/media_lists.h"
#include "settings/saver_settings.h"
#include "settings/settings_location.h"

#include <QDir>
#include <QFileInfo>

#include <memory>

namespace imagesaver::startup {

namespace {

// The walk entries of the folders and files given, in the order given, for
// the walk to look up: a folder with every picture format, as a folder chosen
// by a user is read.
QList<settings::TPictureWalkEntry> PicturesOf(const QStringList& entries, bool subFolders)
{
    QList<settings::TPictureWalkEntry> pictures;
    for (const QString& typed : entries)
        pictures.append({UserPath(typed), settings::TFolderOptions{true, subFolders, {}}, true, true});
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
    if (overrides.Order)
        settings.ShuffleOrder = *overrides.Order;
    if (overrides.PlayMusic)
        settings.PlayMusic = *overrides.PlayMusic;
    if (overrides.Caption) {
        settings.CaptionTemplate = picture::CaptionTemplateFromOption(*overrides.Caption);
        // Asked for by name: shown, also where the saver hides its own.
        if (!settings.CaptionTemplate.isEmpty())
            settings.ForceHide = false;
    }
    if (overrides.Layout)
        settings.Layout = *overrides.Layout;
    if (overrides.Motion)
        settings.SlowMotion = true;
    if (!overrides.Pictures.isEmpty()) {
        settings.PictureEntries = PicturesOf(overrides.Pictures, overrides.SubFolders);
        settings.PictureList.clear();  // walked from the entries
    }
    if (!overrides.Exclude.isEmpty()) {
        bool anyFolder = false;
        for (settings::TPictureWalkEntry& entry : settings.PictureEntries) {
            if (!entry.Path.endsWith(QLatin1Char('/')) && !entry.LookUp)
                continue;
            entry.Options.Exclude = settings::MergedExcludePatterns(entry.Options.Exclude, overrides.Exclude);
            anyFolder = true;
        }
        if (anyFolder)
            settings.PictureList.clear();  // walked again, leaving them out
    }
    if (!overrides.Music.isEmpty()) {
        // Taken as given: the music looks at each entry when its turn comes
        // (a missing one ends the music, as in a saver's own list).
        QStringList music;
        for (const QString& typed : overrides.Music)
            music << UserPath(typed);
        settings.MusicList = music;
        // The music asks this only of the entries that turn out to be folders.
        settings.MusicSubFolderEntries = overrides.MusicSubFolders ? music : QStringList();
        if (!overrides.PlayMusic)
            settings.PlayMusic = true;
    }
}

QString MissingOneRunPath(const TShowOverrides& overrides)
{
    const std::pair<const char*, const QStringList*> options[] = {{"--pictures", &overrides.Pictures},
                                                                  {"--music", &overrides.Music}};
    for (const auto& [option, typed] : options) {
        for (const QString& entry : *typed) {
            // No saver is open yet: only the path itself is looked at.
            if (!settings::ResolveListedEntry(UserPath(entry), {}).IsFound())
                return QStringLiteral("%1 %2: no such folder or file").arg(QLatin1String(option), entry);
        }
    }
    return QString();
}

std::optional<QString> MissingOneRunPathWithin(const TShowOverrides& overrides, std::chrono::milliseconds wait)
{
    if (overrides.Pictures.isEmpty() && overrides.Music.isEmpty())
        return QString();
    // A look-up stuck on a stalled share is left to finish alone, with its
    // own copies.
    auto missing = std::make_shared<QString>();
    platform::TOwnedWorker lookUp(QStringLiteral("one-run path check"),
                                  [missing, overrides] { *missing = MissingOneRunPath(overrides); });
    if (!lookUp.Finish(std::chrono::steady_clock::now() + wait))
        return std::nullopt;
    return *missing;
}

void UseXScreenSaverPicturesWhenNoneListed(settings::TSaverSetting& settings)
{
    if (!settings.PictureEntries.isEmpty() || !settings.PictureList.isEmpty())
        return;
    const QString typed = platform::XScreenSaverImageFolder();
    if (typed.isEmpty())
        return;
    platform::DebugLog("settings", QStringLiteral("no pictures listed: using XScreenSaver's image folder %1").arg(typed));
    settings.PictureEntries = PicturesOf({typed}, true);
}

}  // namespace imagesaver::startup
