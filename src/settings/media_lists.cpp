#include "settings/media_lists.h"

#include <QFile>
#include <QImageReader>
#include <QSet>

#include <algorithm>
#include <sys/stat.h>

#include "platform/debug_log.h"
#include "platform/ini_document.h"
#include "platform/path_mapping.h"
#include "platform/random.h"
#include "settings/folder_options.h"
#include "settings/listed_entry.h"
#include "settings/media_selection.h"
#include "settings/saver_settings.h"
#include "settings/settings_file.h"
#include "settings/settings_location.h"
#include "settings/settings_record_io.h"

namespace {

constexpr qsizetype kBasicMasks = 3;  // *.jpg, *.gif, *.bmp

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
    void AddFolder(const QString& folderIn, QStringList& list, const TFolderOptions& options)
    {
        if (!IsExistingFolder(folderIn))
            return;
        const QString folder = folderIn.endsWith(QLatin1Char('/')) ? folderIn : folderIn + QLatin1Char('/');
        // Simple case folding works character by character, so the folded
        // path is the folded folder followed by the folded name.
        QSet<QPair<dev_t, ino_t>> visited;
        AddFolderTree(folder, folder.toCaseFolded(), list, options, visited);
    }

private:
    void AddFolderTree(const QString& folder, const QString& foldedFolder, QStringList& list,
                       const TFolderOptions& options, QSet<QPair<dev_t, ino_t>>& visited)
    {
        // A link back up the tree must not send the walk round in circles.
        struct stat info {};
        if (::stat(QFile::encodeName(folder).constData(), &info) != 0
            || !Insert(visited, {info.st_dev, info.st_ino}))
            return;
        // One reading of the folder serves every mask: JPEG files first, then
        // GIF, then BMP, then (all formats) the other pictures by name.
        const QStringList& masks = options.AllFormats ? AllPictureMasks() : BasicPictureMasks();
        QList<QList<TFolderEntry>> lists;
        QList<TFolderEntry> subFolders;
        ListFolderFilesMatching(folder, masks, lists, options.SubFolders ? &subFolders : nullptr);
        if (lists.size() > kBasicMasks) {
            QList<TFolderEntry> others;
            for (qsizetype i = kBasicMasks; i < lists.size(); ++i)
                others += lists[i];
            std::sort(others.begin(), others.end(), [](const TFolderEntry& a, const TFolderEntry& b) {
                return a.Folded != b.Folded ? a.Folded < b.Folded : a.Name < b.Name;
            });
            lists.resize(kBasicMasks);
            lists.append(others);
        }
        // No reserve here: asking for exactly size + n per folder copies the
        // whole list once per folder; appending grows it geometrically.
        for (const QList<TFolderEntry>& entries : std::as_const(lists)) {
            for (const TFolderEntry& entry : entries) {
                if (Insert(foldedFolder + entry.Folded))
                    list.append(folder + entry.Name);
            }
        }
        // Hidden folders (.thumbnails, .git) hold no photos of the user's.
        for (const TFolderEntry& sub : std::as_const(subFolders))
            if (!sub.Name.startsWith(QLatin1Char('.')))
                AddFolderTree(folder + sub.Name + QLatin1Char('/'), foldedFolder + sub.Folded + QLatin1Char('/'), list,
                              options, visited);
    }

    template <typename T>
    static bool Insert(QSet<T>& set, const T& value)
    {
        const qsizetype before = set.size();
        set.insert(value);
        return set.size() != before;
    }
    bool Insert(const QString& folded) { return Insert(folded_, folded); }
    QSet<QString> folded_;
};

}  // namespace

const QStringList& BasicPictureMasks()
{
    static const QStringList masks{QStringLiteral("*.jpg"), QStringLiteral("*.gif"), QStringLiteral("*.bmp")};
    return masks;
}

const QStringList& AllPictureMasks()
{
    static const QStringList masks = [] {
        // Photo formats only: the reader also knows icons, cursors, vector
        // drawings and animations, which are no slide-show pictures.
        const char* candidates[] = {"jfif", "tga", "pbm", "pgm", "ppm", "xpm", "jp2"};
        // Read by the program's own readers, whatever Qt's plug-ins offer:
        // phone photos (HEIF, AVIF, JPEG XL) and camera RAW files.
        const char* ownReaders[] = {"jpeg", "png", "webp", "tif", "tiff", "heic", "heif", "hif", "avif", "jxl",
                                    "dng", "cr2", "cr3", "nef", "nrw", "arw", "raf", "orf", "rw2", "pef", "srw"};
        const QList<QByteArray> readable = QImageReader::supportedImageFormats();
        QStringList result = BasicPictureMasks();
        for (const char* extension : ownReaders)
            result.append(QStringLiteral("*.") + QLatin1String(extension));
        for (const char* extension : candidates)
            if (readable.contains(QByteArray(extension)))
                result.append(QStringLiteral("*.") + QLatin1String(extension));
        return result;
    }();
    return masks;
}

void AddPictureFolder(const QString& folder, QStringList& list, const TFolderOptions& options)
{
    TPictureIndex index(list);
    index.AddFolder(folder, list, options);
}
QStringList SelectedPictures(const TMediaSelection& resolved)
{
    QStringList list;
    TPictureIndex index(list);
    for (const TMediaFolder& folder : resolved.PictureFolders)
        index.AddFolder(folder.Path, list, folder.Options);
    for (const QString& picture : resolved.Pictures)
        if (index.Add(picture))
            list.append(picture);
    return list;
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
        const TListedEntry entry = ResolveListedEntry(key);
        const QString& path = entry.Path;
        if (entry.Kind == TListedEntryKind::Missing) {
            DebugLog("settings", QStringLiteral("[%1] %2: not found").arg(section, key));
            continue;
        }
        // The flag is read under the key as listed, "**" and all.
        if (!SettingsFile->ReadFlag(section, key, true)) {
            DebugLog("settings", QStringLiteral("[%1] %2: switched off").arg(section, key));
            continue;
        }
        const bool folder = (pictures || web) && entry.IsExistingFolder();
        if (pictures && folder) {
            if (!index)
                index.emplace(list);
            const qsizetype before = list.size();
            const TFolderOptions options = ReadFolderOptions(key);
            index->AddFolder(path, list, options);
            if (list.size() == before)
                DebugLog("settings", QStringLiteral("[%1] %2: no new pictures in this folder (%3)")
                                         .arg(section, key,
                                              options.AllFormats ? QStringLiteral("every format read")
                                                                 : QStringLiteral(".jpg, .gif and .bmp only; "
                                                                                  "all-formats in [Folder Options] adds the others")));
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
    // Every listed name is looked up in folders that do not change meanwhile.
    const TFolderListingScope listingScope;
    RandomizeFromClock();
    LocateSettingsFile();
    ReadMediaSection(QStringLiteral("Pictures"), SaverSettings.PictureList);
    ReadMediaSection(QStringLiteral("Music"), SaverSettings.MusicList);
    ReadMediaSection(QStringLiteral("Flash"), SaverSettings.FlashList);
    ReadMediaSection(QStringLiteral("Video"), SaverSettings.VideoList);
    ReadMediaSection(QStringLiteral("Web"), SaverSettings.WebList);
    LoadSettings();
}
