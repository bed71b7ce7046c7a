#include "settings/media_selection.h"

#include <QSet>

#include "platform/debug_log.h"
#include "platform/path_mapping.h"
#include "settings/listed_entry.h"
#include "settings/settings_file.h"
#include "settings/settings_location.h"

namespace {

const QString kPictures = QStringLiteral("Pictures");
const QString kMusic = QStringLiteral("Music");

// Names in the settings file compare without regard to case and without the
// spaces around them.
QString KeyIdentity(const QString& path) { return path.trimmed().toCaseFolded(); }

QString ListedPath(const QString& key) { return QString(key).replace(QStringLiteral("**"), QStringLiteral("=")); }

QString KeyOf(const QString& path) { return QString(path).replace(QLatin1Char('='), QStringLiteral("**")); }

// Folders and files of one list section, enabled entries only.
void ReadSection(const QString& section, QList<TMediaFolder>& folders, QStringList& files)
{
    QStringList keys;
    SettingsFile->ListKeys(section, keys);
    for (const QString& key : std::as_const(keys)) {
        if (!SettingsFile->ReadFlag(section, key, true))
            continue;
        const QString path = ListedPath(key);
        if (ResolveListedEntry(key).IsFolder())
            folders.append(TMediaFolder{path, ReadFolderOptions(key)});
        else
            files.append(path);
    }
}

// One list section brought to `wanted` (paths in choice order): see
// WriteMediaSelection. `removedFolderKeys` collects the keys of entries whose
// lines went.
bool WriteSection(const QString& section, const QStringList& wanted, QStringList& removedKeys, QStringList& problems)
{
    QSet<QString> wantedIds;
    for (const QString& path : wanted)
        wantedIds.insert(KeyIdentity(path));
    QStringList keys;
    SettingsFile->ListKeys(section, keys);
    QSet<QString> present;
    bool ok = true;
    for (const QString& key : std::as_const(keys)) {
        const QString id = KeyIdentity(ListedPath(key));
        const bool enabled = SettingsFile->ReadFlag(section, key, true);
        if (wantedIds.contains(id)) {
            present.insert(id);
            if (!enabled)
                ok = SettingsFile->WriteFlag(section, key, true) && ok;
        } else if (enabled) {
            ok = SettingsFile->RemoveKey(section, key) && ok;
            removedKeys.append(key);
        }
    }
    for (const QString& path : wanted) {
        const QString id = KeyIdentity(path);
        if (present.contains(id))
            continue;
        present.insert(id);
        QString why;
        if (path.contains(QStringLiteral("**")) || !SettingsFile->WriteFlag(section, KeyOf(path), true, &why)) {
            problems.append(QStringLiteral("[%1] %2 cannot be listed").arg(section, path));
            DebugLog("settings", problems.back());
        }
    }
    return ok;
}

QStringList FolderPaths(const QList<TMediaFolder>& folders)
{
    QStringList paths;
    for (const TMediaFolder& folder : folders)
        paths.append(folder.Path);
    return paths;
}

}  // namespace

TMediaFolder NewMediaFolder(const QString& path, bool subFolders)
{
    QString folder = path;
    if (!folder.endsWith(QLatin1Char('/')) && !folder.endsWith(QLatin1Char('\\')))
        folder += QLatin1Char('/');
    return TMediaFolder{folder, TFolderOptions{true, subFolders}};
}

TMediaSelection ResolveMediaSelection(const TMediaSelection& selection, QSet<QString>* missing)
{
    TMediaSelection resolved;
    auto resolve = [&](const QList<TMediaFolder>& folders, const QStringList& files, QList<TMediaFolder>& outFolders,
                       QStringList& outFiles) {
        const QStringList paths = FolderPaths(folders) + files;
        for (qsizetype i = 0; i < paths.size(); ++i) {
            const TListedEntry entry = ResolveListedEntry(paths[i]);
            const bool found = entry.Kind == TListedEntryKind::Address || entry.Kind == TListedEntryKind::File
                               || entry.IsExistingFolder();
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

TMediaSelection ReadMediaSelection()
{
    TMediaSelection selection;
    if (!SettingsFile)
        return selection;
    ReadSection(kPictures, selection.PictureFolders, selection.Pictures);
    ReadSection(kMusic, selection.MusicFolders, selection.MusicTracks);
    return selection;
}

bool WriteMediaSelection(const TMediaSelection& selection, QString* error)
{
    if (!SettingsFile) {
        if (error)
            *error = QStringLiteral("No settings file");
        return false;
    }
    const bool hadMusic = ReadMediaSelection().HasMusic();
    QStringList removedKeys;
    QStringList problems;
    SettingsFile->BeginUpdate();
    bool ok = WriteSection(kPictures, FolderPaths(selection.PictureFolders) + selection.Pictures, removedKeys, problems);
    ok = WriteSection(kMusic, FolderPaths(selection.MusicFolders) + selection.MusicTracks, removedKeys, problems) && ok;

    // Options say how far a picture folder reaches; a music folder has none
    // to write, and whatever its key holds stays.
    QSet<QString> keptFolders;
    for (const TMediaFolder& folder : selection.MusicFolders)
        keptFolders.insert(KeyIdentity(folder.Path));
    for (const TMediaFolder& folder : selection.PictureFolders) {
        keptFolders.insert(KeyIdentity(folder.Path));
        if (folder.Path.contains(QStringLiteral("**")))
            continue;
        const QString value = FormatFolderOptions(folder.Options);
        ok = (value.isEmpty() ? SettingsFile->RemoveKey(kFolderOptionsSection, KeyOf(folder.Path))
                              : SettingsFile->WriteText(kFolderOptionsSection, KeyOf(folder.Path), value))
             && ok;
    }
    for (const QString& key : std::as_const(removedKeys))
        if (!keptFolders.contains(KeyIdentity(ListedPath(key))))
            ok = SettingsFile->RemoveKey(kFolderOptionsSection, key) && ok;

    if (!hadMusic && selection.HasMusic())
        ok = SettingsFile->WriteFlag(QStringLiteral("Set"), QStringLiteral("PlayMusic"), true) && ok;
    QString why;
    if (!SettingsFile->EndUpdate(&why) || !ok) {
        if (error)
            *error = why.isEmpty() ? QStringLiteral("Cannot write the settings file %1").arg(SettingsFile->FileName()) : why;
        return false;
    }
    if (!problems.isEmpty()) {
        if (error)
            *error = problems.join(QLatin1Char('\n'));
        return false;
    }
    return true;
}
