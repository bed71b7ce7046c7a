#include "settings/media_lists.h"

#include <QSet>

#include "platform/debug_log.h"
#include "platform/ini_document.h"
#include "platform/path_mapping.h"
#include "platform/random.h"
#include "settings/saver_settings.h"
#include "settings/settings_file.h"
#include "settings/settings_location.h"
#include "settings/settings_record_io.h"

namespace {

// The case-folded entries of a picture list, so that the duplicate test of a
// folder expansion is a hash lookup, not a scan of the list.
class TPictureIndex {
public:
    explicit TPictureIndex(const QStringList& list)
    {
        folded_.reserve(list.size());
        for (const QString& entry : list)
            folded_.insert(entry.toCaseFolded());
    }
    bool Add(const QString& entry) { return Insert(entry.toCaseFolded()); }

    // Appends the folder's pictures that are not in the list yet.
    void AddFolder(const QString& folderIn, QStringList& list)
    {
        if (!IsExistingFolder(folderIn))
            return;
        const QString folder = folderIn.endsWith(QLatin1Char('/')) ? folderIn : folderIn + QLatin1Char('/');
        // One reading of the folder serves the three masks: JPEG files
        // first, then GIF, then BMP.
        QList<QList<TFolderEntry>> lists;
        ListFolderFilesMatching(folder, {QStringLiteral("*.jpg"), QStringLiteral("*.gif"), QStringLiteral("*.bmp")},
                                lists);
        qsizetype total = 0;
        for (const QList<TFolderEntry>& entries : std::as_const(lists))
            total += entries.size();
        folded_.reserve(folded_.size() + total);
        list.reserve(list.size() + total);
        // Simple case folding works character by character, so the folded
        // path is the folded folder followed by the folded name.
        const QString foldedFolder = folder.toCaseFolded();
        for (const QList<TFolderEntry>& entries : std::as_const(lists)) {
            for (const TFolderEntry& entry : entries) {
                if (Insert(foldedFolder + entry.Folded))
                    list.append(folder + entry.Name);
            }
        }
    }

private:
    bool Insert(const QString& folded)
    {
        const qsizetype before = folded_.size();
        folded_.insert(folded);
        return folded_.size() != before;
    }
    QSet<QString> folded_;
};

}  // namespace

void AddPictureFolder(const QString& folder, QStringList& list)
{
    TPictureIndex index(list);
    index.AddFolder(folder, list);
}

void AddShortcutFolder(const QString& folderIn, QStringList& list)
{
    if (!IsExistingFolder(folderIn))
        return;
    const QString folder = folderIn.endsWith(QLatin1Char('/')) ? folderIn : folderIn + QLatin1Char('/');
    QStringList names;
    ListFolderFiles(folder, QStringLiteral("*.url"), names, true);
    for (const QString& name : std::as_const(names)) {
        QString error;
        const auto shortcut = TIniDocument::Load(folder + name, &error);
        if (!shortcut) {
            DebugLog("settings", QStringLiteral("web shortcut skipped: %1").arg(error));
            continue;
        }
        const QString address =
            shortcut->Value(QStringLiteral("InternetShortcut"), QStringLiteral("URL")).value_or(QString());
        if (!address.isEmpty())
            list.append(address);
    }
}

void ReadMediaSection(const QString& section, QStringList& list)
{
    if (!SettingsFile)
        return;
    const bool pictures = &list == &SaverSettings.PictureList;
    const bool web = &list == &SaverSettings.WebList;
    std::optional<TPictureIndex> index;  // built on the first folder, then kept in step with the list

    SettingsFile->ListKeys(section, ScratchList);
    const QStringList keys = ScratchList;
    for (const QString& key : keys) {
        QString path = key;
        if (!ResolveListedPath(path)) {
            DebugLog("settings", QStringLiteral("[%1] %2: not found").arg(section, key));
            continue;
        }
        // The flag is read under the key as listed, "**" and all.
        if (!SettingsFile->ReadFlag(section, key, true))
            continue;
        // Only an entry ending in a separator can have resolved to a folder;
        // every other one resolved to a file or is an address.
        const bool folder = (pictures || web) && path.endsWith(QLatin1Char('/')) && IsExistingFolder(path);
        if (pictures && folder) {
            if (!index)
                index.emplace(list);
            index->AddFolder(path, list);
        } else if (web && folder) {
            AddShortcutFolder(path, list);
        } else {
            list.append(path);
            if (index)
                index->Add(path);
        }
    }
}

void LoadSaverData()
{
    RandomizeFromClock();
    LocateSettingsFile();
    ReadMediaSection(QStringLiteral("Pictures"), SaverSettings.PictureList);
    ReadMediaSection(QStringLiteral("Music"), SaverSettings.MusicList);
    ReadMediaSection(QStringLiteral("Flash"), SaverSettings.FlashList);
    ReadMediaSection(QStringLiteral("Video"), SaverSettings.VideoList);
    ReadMediaSection(QStringLiteral("Web"), SaverSettings.WebList);
    LoadSettings();
}
