/*
 * Reads and writes the user's choice of pictures and music in the [Pictures], [Music] and [Folder
 * Options] sections of a settings file. ReadSection sorts a section's enabled keys into folders
 * and files by resolving each key against the listed folders. ResolveMediaSelection maps chosen
 * paths to where they are found and drops the rest. WriteMediaSelection brings both sections to
 * the wanted paths inside one BeginUpdate/EndUpdate pair, then sets the folders' options and maybe
 * PlayMusic. Keys hold "=" as "**", so ListedPath and KeyOf convert between key and path, and
 * KeyIdentity gives the form in which entries are matched.
 */
#include "settings/media_selection.h"

#include <QSet>

#include "platform/debug_log.h"
#include "platform/path_mapping.h"
#include "settings/listed_entry.h"
#include "settings/settings_file.h"

namespace imagesaver::settings {

namespace {

// Section names used for reading and writing; WriteSection compares against kMusic to run the
// music checks of MediaEntryStorageProblem.
const QString kPictures = QStringLiteral("Pictures");
const QString kMusic = QStringLiteral("Music");

// Names in the settings file compare without regard to case and without the
// spaces around them.
QString KeyIdentity(const QString& path) { return path.trimmed().toCaseFolded(); }

// Key to path: a key "a**b" lists the path "a=b". KeyOf goes the other way, which is why a path
// already holding "**" could not come back unchanged and is refused.
QString ListedPath(const QString& key) { return QString(key).replace(QStringLiteral("**"), QStringLiteral("=")); }

QString KeyOf(const QString& path) { return QString(path).replace(QLatin1Char('='), QStringLiteral("**")); }

// Folders and files of one list section, enabled entries only.
void ReadSection(const TSettingsFile& file, const TListedFolders& listedFolders, const QString& section,
                 QList<TMediaFolder>& folders, QStringList& files)
{
    // Keys come in file order. An entry is skipped only when its flag reads false, since true is
    // passed as the default.
    QStringList keys;
    file.ListKeys(section, keys);
    for (const QString& key : std::as_const(keys)) {
        if (!file.ReadFlag(section, key, true))
            continue;
        const QString path = ListedPath(key);
        // The key, not the converted path, is resolved, and a folder's options are read under that
        // same key.
        if (ResolveListedEntry(key, listedFolders).IsFolder())
            folders.append(TMediaFolder{path, ReadFolderOptions(file, key)});
        else
            files.append(path);
    }
}

// One list section brought to `wanted` (paths in choice order): see
// WriteMediaSelection. `removedKeys` collects the keys of entries whose
// lines went, `refused` the paths that cannot be listed, each with its
// reason in `notKept`. False when a write of the file failed.
bool WriteSection(TSettingsFile& file, const QString& section, const QStringList& wanted, QStringList& removedKeys,
                  QSet<QString>& refused, QStringList& notKept)
{
    // Existing lines are matched by identity, so "~/Pics/ " and "~/pics/" count as one entry.
    QSet<QString> wantedIds;
    for (const QString& path : wanted)
        wantedIds.insert(KeyIdentity(path));
    QStringList keys;
    file.ListKeys(section, keys);
    QSet<QString> present;
    bool ok = true;
    // A wanted but disabled line is enabled in place, and an unwanted enabled line is removed. Its
    // key is collected so its [Folder Options] can go later. Disabled unwanted lines stay. Each
    // write is done before "&& ok", so one failure does not skip the writes after it.
    for (const QString& key : std::as_const(keys)) {
        const QString id = KeyIdentity(ListedPath(key));
        const bool enabled = file.ReadFlag(section, key, true);
        if (wantedIds.contains(id)) {
            present.insert(id);
            if (!enabled)
                ok = file.WriteFlag(section, key, true) && ok;
        } else if (enabled) {
            ok = file.RemoveKey(section, key) && ok;
            removedKeys.append(key);
        }
    }
    // New paths go at the end in wanted order. `present` stops a path given twice (for example as
    // a folder and as a file) from being added twice.
    for (const QString& path : wanted) {
        const QString id = KeyIdentity(path);
        if (present.contains(id))
            continue;
        present.insert(id);
        // A refused path is recorded by identity so that WriteMediaSelection writes no folder
        // options for it.
        const QString problem = MediaEntryStorageProblem(file, section == kMusic, path);
        if (!problem.isEmpty()) {
            refused.insert(id);
            notKept.append(QStringLiteral("%1: %2").arg(path, problem));
            platform::DebugLog("settings", QStringLiteral("[%1] %2 not listed: %3").arg(section, path, problem));
            continue;
        }
        ok = file.WriteFlag(section, KeyOf(path), true) && ok;
    }
    return ok;
}

// Callers append files after these paths. An index below the folder count therefore marks a folder
// entry.
QStringList FolderPaths(const QList<TMediaFolder>& folders)
{
    QStringList paths;
    for (const TMediaFolder& folder : folders)
        paths.append(folder.Path);
    return paths;
}

}  // namespace

// Both constructors end the path with a separator. They differ only in the first TFolderOptions
// field: true here, false for music folders.
TMediaFolder NewMediaFolder(const QString& path, bool subFolders)
{
    return TMediaFolder{WithFinalSeparator(path), TFolderOptions{true, subFolders, {}}};
}

TMediaFolder NewMusicFolder(const QString& path, bool subFolders)
{
    return TMediaFolder{WithFinalSeparator(path), TFolderOptions{false, subFolders, {}}};
}

TMediaSelection ResolveMediaSelection(const TMediaSelection& selection, const TListedFolders& listedFolders,
                                      QSet<QString>* missing)
{
    TMediaSelection resolved;
    // Folders and files are resolved as one list. Example: folders [A], files [B] give paths [A,
    // B]. If A resolves to a file it joins outFiles. If B resolves to a folder it joins outFolders
    // with default options, because only indexes below folders.size() carry options. Paths not
    // found go to `missing`. Found addresses are dropped without being reported.
    auto resolve = [&](const QList<TMediaFolder>& folders, const QStringList& files, QList<TMediaFolder>& outFolders,
                       QStringList& outFiles) {
        const QStringList paths = FolderPaths(folders) + files;
        for (qsizetype i = 0; i < paths.size(); ++i) {
            const TListedEntry entry = ResolveListedEntry(paths[i], listedFolders);
            const bool found = entry.IsFound();
            if (!found && missing)
                missing->insert(paths[i]);
            if (!found || entry.Kind == TListedEntryKind::Address)
                continue;
            if (entry.IsFolder())
                outFolders.append(TMediaFolder{entry.Path, i < folders.size() ? folders[i].Options : TFolderOptions{}});
            else
                outFiles.append(entry.Path);
        }
    };
    resolve(selection.PictureFolders, selection.Pictures, resolved.PictureFolders, resolved.Pictures);
    resolve(selection.MusicFolders, selection.MusicTracks, resolved.MusicFolders, resolved.MusicTracks);
    return resolved;
}

TMediaSelection ReadMediaSelection(const TSettingsFile& file, const TListedFolders& folders)
{
    TMediaSelection selection;
    ReadSection(file, folders, kPictures, selection.PictureFolders, selection.Pictures);
    ReadSection(file, folders, kMusic, selection.MusicFolders, selection.MusicTracks);
    return selection;
}

// Checks run in order and the first reason found is returned. The file's own test sees the key as
// KeyOf writes it.
QString MediaEntryStorageProblem(const TSettingsFile& file, bool music, const QString& path)
{
    if (path.contains(QLatin1Char('\n')) || path.contains(QLatin1Char('\r')))
        return QStringLiteral("its name holds a line break, which a line of the settings file cannot");
    if (path.contains(QStringLiteral("**")))
        return QStringLiteral("its name holds \"**\", which the settings file reads as \"=\"");
    QString why;
    if (!file.WouldAccept(music ? kMusic : kPictures, KeyOf(path), QStringLiteral("1"), &why))
        return why;
    return QString();
}

bool WriteMediaSelection(TSettingsFile& file, const TListedFolders& listedFolders, const TMediaSelection& selection,
                         QString* error, QStringList* notKept)
{
    // Read before any change, so it can be compared with the state after the writes.
    const bool hadMusic = ReadMediaSelection(file, listedFolders).HasMusic();
    QStringList removedKeys;
    QSet<QString> refused;
    QStringList leftOut;
    // The writes are grouped until EndUpdate. Both sections share removedKeys, refused and
    // leftOut.
    file.BeginUpdate();
    bool ok = WriteSection(file, kPictures, FolderPaths(selection.PictureFolders) + selection.Pictures, removedKeys, refused,
                           leftOut);
    ok = WriteSection(file, kMusic, FolderPaths(selection.MusicFolders) + selection.MusicTracks, removedKeys, refused, leftOut)
         && ok;

    // Options say how far a folder reaches; of a music folder's only whether
    // it takes in its sub-folders. One folder listed for both pictures and
    // music has one entry: the pictures'. A folder that could not be listed
    // has none.
    QSet<QString> keptFolders;
    // Picture folders come first. A music folder already chosen for pictures adds nothing. Other
    // music folders keep only SubFolders, with the first field false.
    QList<TMediaFolder> folders = selection.PictureFolders;
    for (const TMediaFolder& folder : selection.PictureFolders)
        keptFolders.insert(KeyIdentity(folder.Path));
    for (const TMediaFolder& folder : selection.MusicFolders)
        if (!keptFolders.contains(KeyIdentity(folder.Path)))
            folders.append(TMediaFolder{folder.Path, TFolderOptions{false, folder.Options.SubFolders, {}}});
    // Every chosen folder, refused or not, is marked kept. An empty formatted value removes the
    // entry instead of writing an empty one.
    for (const TMediaFolder& folder : std::as_const(folders)) {
        keptFolders.insert(KeyIdentity(folder.Path));
        if (refused.contains(KeyIdentity(folder.Path)))
            continue;
        const QString value = FormatFolderOptions(folder.Options);
        ok = (value.isEmpty() ? file.RemoveKey(kFolderOptionsSection, KeyOf(folder.Path))
                              : file.WriteText(kFolderOptionsSection, KeyOf(folder.Path), value))
             && ok;
    }
    // Options of removed entries go only when no chosen folder has the same identity. They are
    // removed under the old key.
    for (const QString& key : std::as_const(removedKeys))
        if (!keptFolders.contains(KeyIdentity(ListedPath(key))))
            ok = file.RemoveKey(kFolderOptionsSection, key) && ok;

    // Music goes on for music that was listed, not for music left out.
    if (!hadMusic && ReadMediaSelection(file, listedFolders).HasMusic())
        ok = file.WriteFlag(QStringLiteral("Set"), QStringLiteral("PlayMusic"), true) && ok;
    QString why;
    // Success needs EndUpdate and every earlier write. notKept is filled even on failure. A
    // generic message stands in when EndUpdate gave no reason.
    const bool stored = file.EndUpdate(&why) && ok;
    if (notKept)
        *notKept = leftOut;
    if (!stored) {
        if (error)
            *error = why.isEmpty() ? QStringLiteral("Cannot write the settings file %1").arg(file.FileName()) : why;
        return false;
    }
    return true;
}

}  // namespace imagesaver::settings
