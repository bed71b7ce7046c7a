#include "settings/picture_walk.h"

#include <QFile>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "platform/debug_log.h"
#include "platform/file_name_text.h"
#include "platform/kernel_folders.h"
#include "settings/media_lists.h"
#include "settings/picture_list.h"
#include "settings/picture_source.h"

namespace imagesaver::settings {

namespace {

// Which group of a folder's pictures a file joins: .jpg, .gif and .bmp files
// each come as a group, then every other picture format in one group.
enum TGroup : int { gJpg, gGif, gBmp, gOther, gGroups };

// What the walk needs to know of file extensions, copied once per walk so
// that a worker still running at exit reads nothing that exit destroys.
struct TExtensionTable {
    QHash<QString, TGroup> Basic;     // folded ".jpg" etc.
    QHash<QString, TGroup> All;       // every format this build reads
    QSet<QString> Unreadable;         // picture formats this build cannot read

    TExtensionTable()
    {
        const auto extensionOf = [](const QString& mask) { return mask.mid(1).toCaseFolded(); };  // "*.jpg" -> ".jpg"
        const QStringList& basic = BasicPictureMasks();
        for (qsizetype i = 0; i < basic.size(); ++i)
            Basic.insert(extensionOf(basic[i]), static_cast<TGroup>(i));
        All = Basic;
        for (const QString& mask : AllPictureMasks())
            if (!All.contains(extensionOf(mask)))
                All.insert(extensionOf(mask), gOther);
        for (const QString& mask : UnreadablePictureMasks())
            Unreadable.insert(extensionOf(mask));
    }
};

// The folded extension of a name, with its dot; empty without one.
QString FoldedExtension(const QString& foldedName)
{
    const qsizetype dot = foldedName.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : foldedName.mid(dot);
}

QByteArray RealPath(const QByteArray& path)
{
    char buffer[PATH_MAX];
    return ::realpath(path.constData(), buffer) ? QByteArray(buffer) : QByteArray();
}

class TWalk {
public:
    TWalk(TPictureList& list, const TExtensionTable& table) : list_(list), table_(table) {}

    void Run(const QList<TPictureWalkEntry>& entries)
    {
        for (const TPictureWalkEntry& entry : entries) {
            if (list_.Abandoned())
                return;
            if (entry.Path.endsWith(QLatin1Char('/')) && IsFolder(entry.Path))
                WalkListedFolder(entry.Path, entry.Options);
            else
                list_.Add(entry.Path, entry.KeepRepeats);
        }
    }

private:
    static bool IsFolder(const QString& path)
    {
        struct stat info {};
        return ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
    }

    void WalkListedFolder(const QString& folder, const TFolderOptions& options)
    {
        const QByteArray real = RealPath(QFile::encodeName(folder));
        if (real.isEmpty() || platform::TKernelFolders::HoldsPath(real)) {
            platform::DebugLog("settings", QStringLiteral("%1: a system folder, not walked").arg(folder));
            return;
        }
        tree_ = real;
        options_ = options;
        visited_.clear();
        const qsizetype before = list_.Count();
        WalkFolder(folder, folder.toCaseFolded());
        if (list_.Count() == before && !list_.Abandoned())
            platform::DebugLog("settings", QStringLiteral("%1: no new pictures in this folder (%2)")
                                     .arg(folder, options.AllFormats ? QStringLiteral("every format read")
                                                                     : QStringLiteral(".jpg, .gif and .bmp only; "
                                                                                      "all-formats in [Folder Options] adds the others")));
    }

    // Whether a link's target folder lies inside the listed folder's tree.
    bool InsideTree(const QByteArray& linkPath) const
    {
        const QByteArray real = RealPath(linkPath);
        if (real.isEmpty() || platform::TKernelFolders::HoldsPath(real))
            return false;
        return tree_ == "/" || real == tree_ || real.startsWith(tree_ + '/');
    }

    // A folder's entry as read: its name as bytes and as text, and its type
    // as far as the directory tells it (DT_UNKNOWN on many network file
    // systems, DT_LNK for links).
    struct TEntry {
        QByteArray Raw;
        QString Name;
        QString Folded;
        unsigned char Type;
    };
    static bool EntryByName(const TEntry& a, const TEntry& b)
    {
        return a.Folded != b.Folded ? a.Folded < b.Folded : a.Name < b.Name;
    }

    // The folder's pictures go into the list in their final order as each is
    // confirmed, and each sub-folder is walked as soon as its turn comes:
    // on a disk that answers slowly, the first pictures are there after a
    // handful of answers, not after every entry of the tree's first folders
    // was looked at.
    void WalkFolder(const QString& folder, const QString& foldedFolder)
    {
        const QByteArray encoded = QFile::encodeName(folder);
        std::vector<TEntry> groups[gGroups];
        std::vector<TEntry> others;  // possible sub-folders
        {
            const int fd = ::open(encoded.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (fd < 0)
                return;
            struct stat self {};
            // A link back up the tree must not send the walk round in circles.
            if (::fstat(fd, &self) != 0 || !Insert(visited_, {self.st_dev, self.st_ino})
                || kernelFolders_.HoldsFolder(fd, self.st_dev)) {
                ::close(fd);
                return;
            }
            DIR* dir = ::fdopendir(fd);
            if (!dir) {
                ::close(fd);
                return;
            }
            const QHash<QString, TGroup>& extensions = options_.AllFormats ? table_.All : table_.Basic;
            while (const dirent* entry = ::readdir(dir)) {
                if (list_.Abandoned())
                    break;
                const char* raw = entry->d_name;
                if (raw[0] == '.' && (raw[1] == '\0' || (raw[1] == '.' && raw[2] == '\0')))
                    continue;
                const std::optional<QString> text = platform::FileNameText(raw, folder);
                if (!text)
                    continue;
                TEntry named{QByteArray(raw), *text, text->toCaseFolded(), entry->d_type};
                const QString extension = FoldedExtension(named.Folded);
                const auto group = extensions.constFind(extension);
                if (named.Type != DT_DIR && group != extensions.cend()) {
                    groups[group.value()].push_back(std::move(named));
                    continue;
                }
                if (named.Type == DT_REG || (named.Type != DT_DIR && table_.Unreadable.contains(extension))) {
                    if (table_.Unreadable.contains(extension))
                        list_.CountSkippedFormat(extension, folder + named.Name);
                    continue;
                }
                if (options_.SubFolders)
                    others.push_back(std::move(named));
            }
            ::closedir(dir);
        }
        if (list_.Abandoned())
            return;

        TBatch batch(list_, folder, foldedFolder);
        for (std::vector<TEntry>& group : groups) {
            std::sort(group.begin(), group.end(), EntryByName);
            for (TEntry& entry : group) {
                if (list_.Abandoned())
                    return;
                switch (Classify(encoded, entry)) {
                case TKind::Folder:
                    others.push_back(std::move(entry));  // a folder named like a picture
                    break;
                case TKind::Broken:
                    list_.CountBrokenLink(folder + entry.Name);
                    break;
                case TKind::File:
                    if (::access((encoded + entry.Raw).constData(), R_OK) != 0)
                        list_.CountUnreadable(folder + entry.Name);
                    else
                        batch.Add(entry.Name, entry.Folded);
                    break;
                }
            }
        }
        batch.Flush();

        std::sort(others.begin(), others.end(), EntryByName);
        for (TEntry& entry : others) {
            if (list_.Abandoned())
                return;
            // Hidden folders (.thumbnails, .git) hold no photos of the user's.
            if (!options_.SubFolders || entry.Name.startsWith(QLatin1Char('.')))
                continue;
            const TKind kind = entry.Type == DT_DIR ? TKind::Folder : Classify(encoded, entry);
            if (kind != TKind::Folder || (entry.Type == DT_LNK && !InsideTree(encoded + entry.Raw)))
                continue;
            WalkFolder(folder + entry.Name + QLatin1Char('/'), foldedFolder + entry.Folded + QLatin1Char('/'));
        }
    }

    enum class TKind { File, Folder, Broken };
    // What an entry of unknown type or a link is; a link to nothing is broken.
    static TKind Classify(const QByteArray& folder, TEntry& entry)
    {
        if (entry.Type == DT_REG)
            return TKind::File;
        if (entry.Type == DT_DIR)
            return TKind::Folder;
        struct stat info {};
        if (::stat((folder + entry.Raw).constData(), &info) != 0)
            return entry.Type == DT_LNK || errno == ENOENT ? TKind::Broken : TKind::File;
        if (S_ISDIR(info.st_mode)) {
            entry.Type = entry.Type == DT_LNK ? DT_LNK : DT_DIR;
            return TKind::Folder;
        }
        return TKind::File;
    }

    // Pictures of one folder on their way into the list: handed over in
    // batches, at once when the disk is slow.
    class TBatch {
    public:
        TBatch(TPictureList& list, const QString& folder, const QString& foldedFolder)
            : list_(list), folder_(folder), foldedFolder_(foldedFolder), since_(std::chrono::steady_clock::now())
        {
        }
        void Add(const QString& name, const QString& folded)
        {
            names_.push_back(name);
            folded_.push_back(folded);
            if (names_.size() >= 512 || std::chrono::steady_clock::now() - since_ > std::chrono::milliseconds(50))
                Flush();
        }
        void Flush()
        {
            if (names_.empty())
                return;
            std::vector<TPictureList::TName> names;
            names.reserve(names_.size());
            for (size_t i = 0; i < names_.size(); ++i)
                names.push_back({names_[i], folded_[i]});
            list_.AddFolder(folder_, foldedFolder_, names);
            names_.clear();
            folded_.clear();
            since_ = std::chrono::steady_clock::now();
        }

    private:
        TPictureList& list_;
        const QString& folder_;
        const QString& foldedFolder_;
        std::vector<QString> names_, folded_;
        std::chrono::steady_clock::time_point since_;
    };

    template <typename T>
    static bool Insert(QSet<T>& set, const T& value)
    {
        const qsizetype before = set.size();
        set.insert(value);
        return set.size() != before;
    }

    TPictureList& list_;
    const TExtensionTable& table_;
    QByteArray tree_;  // the real path of the listed folder being walked
    TFolderOptions options_;
    QSet<QPair<dev_t, ino_t>> visited_;
    const platform::TKernelFolders kernelFolders_;
};

void LogSkipped(const TPictureList& list)
{
    const TSkippedFiles skipped = list.Skipped();
    if (!skipped.IsEmpty())
        platform::DebugLog("settings", QStringLiteral("left out of the pictures: %1").arg(skipped.Describe()));
}

}  // namespace

void WalkPictures(const QList<TPictureWalkEntry>& entries, TPictureList& list)
{
    const TExtensionTable table;
    TWalk(list, table).Run(entries);
    if (!list.Abandoned())
        LogSkipped(list);
    list.Finish();
}

std::unique_ptr<TPictureSource> StartPictureWalk(const QList<TPictureWalkEntry>& entries, QObject* parent)
{
    auto list = std::make_shared<TPictureList>();
    auto source = std::make_unique<TPictureSource>(list, parent);
    // The worker owns its copies of the entries, the extension table and the
    // list; it is never joined.
    std::thread([list, entries, table = std::make_shared<const TExtensionTable>()] {
        TWalk(*list, *table).Run(entries);
        if (!list->Abandoned())
            LogSkipped(*list);
        list->Finish();
    }).detach();
    return source;
}

QStringList WalkPicturesNow(const QList<TPictureWalkEntry>& entries)
{
    TPictureList list;
    WalkPictures(entries, list);
    return list.ToStringList();
}

}  // namespace imagesaver::settings
