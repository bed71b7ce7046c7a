/*
 * Turns the media sections of a saver's settings file into lists. The enabled keys of each section
 * are read first. Picture entries become walk entries that WalkPictures expands; keys of the other
 * sections are resolved one by one with ResolveListedEntry, and an existing folder listed under
 * [Web] is expanded into the addresses of its .url shortcuts. ReadMediaLists picks its path by
 * whether the listing supplies picture extensions: without them it stores the enabled keys as
 * listed, to be looked up elsewhere; with them it walks and resolves everything at once.
 */
#include "settings/media_lists.h"

#include <QFile>
#include <QSet>

#include <algorithm>
#include <sys/stat.h>

#include "platform/debug_log.h"
#include "platform/ini_document.h"
#include "platform/path_mapping.h"
#include "settings/folder_listing.h"
#include "settings/folder_options.h"
#include "settings/listed_entry.h"
#include "settings/media_selection.h"
#include "settings/picture_list.h"
#include "settings/picture_walk.h"
#include "settings/saver_settings.h"
#include "settings/settings_file.h"

namespace imagesaver::settings {

namespace {

// Appends to `list` the pictures of `entries` that it does not hold yet.
void AppendWalked(const QList<TPictureWalkEntry>& entries, QStringList& list, const TPictureExtensions& extensions,
                  const TListedFolders& folders = {})
{
    // The entries already in `list` are added first, so everything the walk adds lands after index
    // `held`, and mid(held) takes only those new pictures.
    TPictureList pictures;
    for (const QString& entry : std::as_const(list))
        pictures.Add(entry, true);
    const qsizetype held = pictures.Count();
    WalkPictures(entries, pictures, extensions, folders);
    list += pictures.ToStringList().mid(held);
}

}  // namespace

void AddPictureFolder(const QString& folder, QStringList& list, const TPictureExtensions& extensions,
                      const TFolderOptions& options)
{
    // A folder that does not exist adds nothing.
    if (!platform::IsExistingFolder(folder))
        return;
    // Given a final separator so that the walk treats the path as a folder.
    AppendWalked({TPictureWalkEntry{WithFinalSeparator(folder), options}}, list, extensions);
}

QList<TPictureWalkEntry> SelectedPictureEntries(const TMediaSelection& resolved)
{
    QList<TPictureWalkEntry> entries;
    // Folders come before single pictures in the result, whatever their order in the settings
    // file.
    for (const TMediaFolder& folder : resolved.PictureFolders)
        entries.append({WithFinalSeparator(folder.Path), folder.Options});
    for (const QString& picture : resolved.Pictures)
        entries.append({picture, {}});
    return entries;
}

QStringList SelectedPictures(const TMediaSelection& resolved, const TPictureExtensions& extensions)
{
    return WalkPicturesNow(SelectedPictureEntries(resolved), extensions);
}

void AddShortcutFolder(const QString& folderIn, QStringList& list)
{
    if (!platform::IsExistingFolder(folderIn))
        return;
    const QString folder = WithFinalSeparator(folderIn);
    QStringList names;
    // Extensions are kept, because the full file name is needed to open each shortcut.
    ListFolderFiles(folder, QStringLiteral("*.url"), names, true);
    for (const QString& name : std::as_const(names)) {
        QString error;
        // A shortcut that fails to load is logged and skipped, and the others still load.
        const auto shortcut = platform::TIniDocument::Load(folder + name, &error);
        if (!shortcut) {
            platform::DebugLog("settings", QStringLiteral("web shortcut skipped: %1").arg(error));
            continue;
        }
        const QString address =
            shortcut->Value(QStringLiteral("InternetShortcut"), QStringLiteral("URL")).value_or(QString());
        // A shortcut with no URL value under [InternetShortcut] adds nothing.
        if (!address.isEmpty())
            list.append(address);
    }
}

namespace {

QString SectionName(TMediaSection section)
{
    switch (section) {
    case TMediaSection::Pictures:
        return QStringLiteral("Pictures");
    case TMediaSection::Music:
        return QStringLiteral("Music");
    case TMediaSection::Flash:
        return QStringLiteral("Flash");
    case TMediaSection::Video:
        return QStringLiteral("Video");
    case TMediaSection::Web:
        return QStringLiteral("Web");
    }
    // Reached only for a value outside the enum, and yields an empty section name.
    return {};
}

struct TListedKey {
    QString Key;  // as listed
    TListedEntry Entry;
};

// The keys of a list section whose entries are switched on, in file order,
// as listed: only the settings file is read.
QStringList EnabledKeys(const TSettingsFile& file, const QString& section)
{
    QStringList keys;
    file.ListKeys(section, keys);
    QStringList enabled;
    // A key whose entry is switched off is logged rather than dropped silently, so the log shows
    // why it is absent.
    for (const QString& key : std::as_const(keys)) {
        // The flag is read under the key as listed, "**" and all.
        if (file.ReadFlag(section, key, true))
            enabled.append(key);
        else
            platform::DebugLog("settings", QStringLiteral("[%1] %2: switched off").arg(section, key));
    }
    return enabled;
}

// The enabled entries of a list section found here, in file order.
QList<TListedKey> ListedEntries(const TSettingsFile& file, const TListedFolders& folders, const QString& section)
{
    QList<TListedKey> entries;
    for (const QString& key : EnabledKeys(file, section)) {
        const TListedEntry entry = ResolveListedEntry(key, folders);
        // Only missing entries are left out, and they are logged; addresses, files and folders,
        // existing or not, are kept with the key as listed.
        if (entry.Kind == TListedEntryKind::Missing)
            platform::DebugLog("settings", QStringLiteral("[%1] %2: not found").arg(section, key));
        else
            entries.append({key, entry});
    }
    return entries;
}

// The [Music] entries that take in their sub-folders, as listed.
QStringList MusicSubFolderKeys(const TSettingsFile& file, const QStringList& keys)
{
    QStringList found;
    // Works on keys as listed, unresolved, so only the settings file is read.
    for (const QString& key : keys)
        if (ReadFolderOptions(file, key).SubFolders)
            found.append(key);
    return found;
}

}  // namespace

QList<TPictureWalkEntry> ReadPictureEntries(const TSettingsFile& file)
{
    QList<TPictureWalkEntry> entries;
    // Looked up by the walk, on its own thread: a listed folder on a share
    // that stopped answering holds up nothing else. A file is shown as often
    // as it is listed; the options count for a folder.
    for (const QString& key : EnabledKeys(file, SectionName(TMediaSection::Pictures)))
        entries.append({key, ReadFolderOptions(file, key), true, true});
    return entries;
}

QStringList ReadMusicSubFolderEntries(const TSettingsFile& file, const TListedFolders& folders)
{
    QStringList found;
    // Only folders that exist count; a subfolders option on a file or on a missing folder is
    // ignored.
    for (const TListedKey& listed : ListedEntries(file, folders, SectionName(TMediaSection::Music)))
        if (listed.Entry.IsExistingFolder() && ReadFolderOptions(file, listed.Key).SubFolders)
            found.append(listed.Entry.Path);
    return found;
}

void ReadMediaSection(const TSettingsFile& file, const TListedFolders& folders, const TPictureExtensions& extensions,
                      TMediaSection section, QStringList& list)
{
    // Pictures are walked rather than resolved one by one, so that each folder expands according
    // to its own options.
    if (section == TMediaSection::Pictures) {
        AppendWalked(ReadPictureEntries(file), list, extensions, folders);
        return;
    }
    const bool web = section == TMediaSection::Web;
    // Under [Web], an existing folder stands for the .url shortcuts it holds; every other entry, a
    // folder not found included, adds its resolved path.
    for (const TListedKey& listed : ListedEntries(file, folders, SectionName(section))) {
        if (web && listed.Entry.IsExistingFolder())
            AddShortcutFolder(listed.Entry.Path, list);
        else
            list.append(listed.Entry.Path);
    }
}

void ReadMediaLists(const TSettingsFile& file, const TListedFolders& folders, const TPictureListing& listing,
                    TSaverSetting& record)
{
    // Every list is cleared first, so reading into the same record twice leaves nothing behind.
    for (QStringList* list : {&record.PictureList, &record.MusicList, &record.FlashList, &record.VideoList, &record.WebList})
        list->clear();
    // Picture entries are stored on both paths, so the walk can also be run later from them.
    record.PictureEntries = ReadPictureEntries(file);
    const TPictureExtensions* extensions = listing.Extensions();
    // Without extensions nothing is resolved or walked here: each list holds its enabled keys as
    // listed.
    if (!extensions) {
        // Looked up where they are used, off the main thread: the music's
        // entries by the music's worker, the sibling kinds' by nothing here.
        record.MusicList = EnabledKeys(file, SectionName(TMediaSection::Music));
        // Sub-folder keys are picked from the unresolved music keys by their options alone.
        record.MusicSubFolderEntries = MusicSubFolderKeys(file, record.MusicList);
        record.FlashList = EnabledKeys(file, SectionName(TMediaSection::Flash));
        record.VideoList = EnabledKeys(file, SectionName(TMediaSection::Video));
        record.WebList = EnabledKeys(file, SectionName(TMediaSection::Web));
        return;
    }
    // Walks the same entries that were just stored, so PictureEntries and PictureList describe the
    // same pictures.
    AppendWalked(record.PictureEntries, record.PictureList, *extensions, folders);
    ReadMediaSection(file, folders, *extensions, TMediaSection::Music, record.MusicList);
    // Resolves [Music] a second time to turn the entries with sub-folders into paths of folders
    // that exist.
    record.MusicSubFolderEntries = ReadMusicSubFolderEntries(file, folders);
    ReadMediaSection(file, folders, *extensions, TMediaSection::Flash, record.FlashList);
    ReadMediaSection(file, folders, *extensions, TMediaSection::Video, record.VideoList);
    ReadMediaSection(file, folders, *extensions, TMediaSection::Web, record.WebList);
}

}  // namespace imagesaver::settings
