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
#include <unistd.h>

#include "platform/debug_log.h"
#include "platform/file_name_text.h"
#include "platform/kernel_folders.h"
#include "platform/path_mapping.h"
#include "settings/folder_exclusion.h"
#include "settings/listed_entry.h"
#include "settings/picture_extensions.h"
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

    explicit TExtensionTable(const TPictureExtensions& extensions)
    {
        const auto folded = [](const QString& extension) { return QLatin1Char('.') + extension.toCaseFolded(); };
        QSet<QString> readable;
        for (const QString& extension : extensions.Readable)
            readable.insert(folded(extension));
        const QStringList& basic = BasicPictureExtensions();
        for (qsizetype i = 0; i < basic.size(); ++i)
            if (readable.contains(basic[i]))
                Basic.insert(basic[i], static_cast<TGroup>(i));
        All = Basic;
        for (const QString& extension : std::as_const(readable))
            if (!All.contains(extension))
                All.insert(extension, gOther);
        for (const QString& extension : extensions.Unreadable)
            Unreadable.insert(folded(extension));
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

// The real path of an open folder, as the kernel knows it: what the folder is
// now, whatever links or renames led to it.
QByteArray RealPathOfOpenFolder(int fd)
{
    char buffer[PATH_MAX];
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd);
    const ssize_t length = ::readlink(link.constData(), buffer, sizeof buffer);
    return length > 0 && length < static_cast<ssize_t>(sizeof buffer) && buffer[0] == '/' ? QByteArray(buffer, length)
                                                                                            : QByteArray();
}

bool SameFolder(int fd, const struct stat& expected)
{
    struct stat info {};
    return ::fstat(fd, &info) == 0 && info.st_dev == expected.st_dev && info.st_ino == expected.st_ino;
}

// A folder's entry as read: its name as bytes and as text, and its type as
// far as the directory tells it (DT_UNKNOWN on many network file systems,
// DT_LNK for links).
struct TEntry {
    QByteArray Raw;
    QString Name;
    QString Folded;
    unsigned char Type;
};

bool EntryByName(const TEntry& a, const TEntry& b) { return a.Folded != b.Folded ? a.Folded < b.Folded : a.Name < b.Name; }

// Pictures of one folder on their way into the list: handed over in batches,
// at once when the disk is slow.
class TBatch {
public:
    TBatch(TPictureList& list, const QString& folder, const QString& foldedFolder)
        : list_(list), folder_(folder), foldedFolder_(foldedFolder), since_(std::chrono::steady_clock::now())
    {
    }
    void Add(const QString& name, const QString& folded)
    {
        names_.push_back({name, folded});
        if (names_.size() >= 512 || std::chrono::steady_clock::now() - since_ > std::chrono::milliseconds(50))
            Flush();
    }
    void Flush()
    {
        if (names_.empty())
            return;
        list_.AddFolder(folder_, foldedFolder_, names_);
        names_.clear();
        since_ = std::chrono::steady_clock::now();
    }

private:
    TPictureList& list_;
    const QString& folder_;
    const QString& foldedFolder_;
    std::vector<TPictureList::TName> names_;
    std::chrono::steady_clock::time_point since_;
};

// The walk keeps its own stack of folders instead of recursing, so a tree of
// any depth costs heap, not the thread's stack. Each sub-folder is opened
// relative to its parent's open descriptor without following links, and
// checked there: a folder that someone swaps for a link while the walk runs
// is either refused or, when it is a link, followed only into the tree.
class TWalk {
public:
    TWalk(TPictureList& list, const TExtensionTable& table, const TListedFolders& folders)
        : list_(list), table_(table), folders_(folders)
    {
    }
    ~TWalk() { CloseAll(); }

    void Run(const QList<TPictureWalkEntry>& entries)
    {
        // A package listing many files whose names differ from the disk in
        // letter case has each folder read once, not once per entry.
        const platform::TFolderListingScope listingScope;
        for (TPictureWalkEntry entry : entries) {
            if (list_.Abandoned())
                return;
            if (entry.LookUp && !LookUp(entry))
                continue;
            if (entry.Path.endsWith(QLatin1Char('/')) && IsFolder(entry.Path))
                WalkListedFolder(entry.Path, entry.Options);
            else
                list_.Add(entry.Path, entry.KeepRepeats);
        }
    }

private:
    // A folder on the walk's stack whose sub-folders are still to come.
    struct TFrame {
        int Fd = -1;  // -1 while closed to spare descriptors; reopened from an ancestor
        struct stat Identity {};
        QByteArray Raw;  // its name in its parent
        QString Folder;  // its path, ending in "/"
        QString Folded;
        QByteArray Encoded;
        std::vector<TEntry> SubFolders;
        size_t Next = 0;
    };
    // Descriptors held open by the stack; deeper folders are reopened from
    // their nearest open ancestor when their turn comes.
    static constexpr int kOpenFrames = 48;

    // Resolves an entry to look up in place; false when it names nothing.
    bool LookUp(TPictureWalkEntry& entry) const
    {
        const TListedEntry found = ResolveListedEntry(entry.Path, folders_);
        if (found.Kind == TListedEntryKind::File) {
            entry.Path = found.Path;
            entry.KeepRepeats = true;
            return true;
        }
        // A folder that is not there stands as listed, like an address.
        if (found.IsFolder() || found.Kind == TListedEntryKind::Address) {
            entry.Path = found.Path;
            return true;
        }
        platform::DebugLog("settings", QStringLiteral("%1: no such folder or file").arg(entry.Path));
        return false;
    }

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
        exclusion_ = TFolderExclusion(options.Exclude);
        visited_.clear();
        tooDeep_ = false;
        const qsizetype before = list_.Count();
        const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0)
            Enter(fd, QByteArray(), folder, folder.toCaseFolded());
        while (!stack_.empty() && !list_.Abandoned())
            Step();
        CloseAll();
        if (tooDeep_)
            platform::DebugLog("settings", QStringLiteral("%1: folders nested beyond the system's path limit (%2 bytes) "
                                                          "are not walked")
                                     .arg(folder)
                                     .arg(PATH_MAX));
        if (list_.Count() == before && !list_.Abandoned())
            platform::DebugLog("settings", QStringLiteral("%1: no new pictures in this folder (%2)")
                                     .arg(folder, options.AllFormats ? QStringLiteral("every format read")
                                                                     : QStringLiteral(".jpg, .gif and .bmp only; "
                                                                                      "all-formats in [Folder Options] adds the others")));
    }

    // Takes the next sub-folder of the folder on top of the stack.
    void Step()
    {
        TFrame& top = stack_.back();
        if (top.Next == top.SubFolders.size()) {
            CloseFrame(top);
            stack_.pop_back();
            return;
        }
        const TEntry entry = std::move(top.SubFolders[top.Next++]);
        // Hidden folders (.thumbnails, .git) and a file server's own folders
        // (@eaDir) hold no photos of the user's.
        if (exclusion_.SkipsFolder(entry.Folded))
            return;
        const QString folder = top.Folder + entry.Name + QLatin1Char('/');
        const QString folded = top.Folded + entry.Folded + QLatin1Char('/');
        if (top.Encoded.size() + entry.Raw.size() + 1 >= PATH_MAX) {
            // Nothing could open its pictures by their path.
            tooDeep_ = true;
            return;
        }
        const int parentFd = FrameFd(stack_.size() - 1);
        if (parentFd < 0) {
            stack_.back().Next = stack_.back().SubFolders.size();
            return;
        }
        const int fd = OpenSubFolder(parentFd, stack_.back().Encoded, entry);
        // The last sub-folder of a folder takes its place on the stack, so a
        // chain of folders holds one frame and one descriptor.
        if (stack_.back().Next == stack_.back().SubFolders.size()) {
            CloseFrame(stack_.back());
            stack_.pop_back();
        }
        if (fd >= 0)
            Enter(fd, entry.Raw, folder, folded);
    }

    int OpenSubFolder(int parentFd, const QByteArray& parent, const TEntry& entry)
    {
        if (entry.Type != DT_LNK) {
            const int fd = ::openat(parentFd, entry.Raw.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (fd >= 0 || (errno != ENOTDIR && errno != ELOOP))
                return fd;
            // Not a folder: a file, or a link (perhaps one that took the
            // folder's place since the folder was listed).
            struct stat info {};
            if (::fstatat(parentFd, entry.Raw.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(info.st_mode))
                return -1;
        }
        const int fd = ::openat(parentFd, entry.Raw.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return -1;
        if (!InsideTree(fd, parent + entry.Raw)) {
            platform::DebugLog("settings", QStringLiteral("%1: a link out of the listed folder, not followed")
                                     .arg(QFile::decodeName(parent + entry.Raw)));
            ::close(fd);
            return -1;
        }
        return fd;
    }

    // Whether the folder open as `fd`, reached through the link at `linkPath`,
    // lies inside the listed folder's tree.
    bool InsideTree(int fd, const QByteArray& linkPath) const
    {
        QByteArray real = RealPathOfOpenFolder(fd);
        if (real.isEmpty()) {
            // No /proc: the link's target now, if it is the folder opened.
            real = RealPath(linkPath);
            struct stat info {};
            if (real.isEmpty() || ::stat(real.constData(), &info) != 0 || !SameFolder(fd, info))
                return false;
        }
        if (platform::TKernelFolders::HoldsPath(real))
            return false;
        return tree_ == "/" || real == tree_ || real.startsWith(tree_ + '/');
    }

    // Lists the open folder `fd` (taking the descriptor), adds its pictures
    // and puts it on the stack when it has sub-folders to walk.
    void Enter(int fd, const QByteArray& raw, const QString& folder, const QString& foldedFolder)
    {
        TFrame frame;
        // A link back up the tree must not send the walk round in circles.
        if (::fstat(fd, &frame.Identity) != 0 || !Insert(visited_, {frame.Identity.st_dev, frame.Identity.st_ino})
            || kernelFolders_.HoldsFolder(fd, frame.Identity.st_dev)) {
            ::close(fd);
            return;
        }
        frame.Fd = fd;
        frame.Raw = raw;
        frame.Folder = folder;
        frame.Folded = foldedFolder;
        frame.Encoded = QFile::encodeName(folder);
        std::vector<TEntry> groups[gGroups];
        if (!ReadFolder(frame, groups)) {
            ::close(fd);
            return;
        }

        TBatch batch(list_, frame.Folder, frame.Folded);
        for (std::vector<TEntry>& group : groups) {
            std::sort(group.begin(), group.end(), EntryByName);
            for (TEntry& entry : group) {
                if (list_.Abandoned()) {
                    ::close(fd);
                    return;
                }
                // A plain file needs no look; a link or an entry of unknown
                // type is looked at where it points.
                struct stat info {};
                if (entry.Type != DT_REG && ::fstatat(fd, entry.Raw.constData(), &info, 0) != 0) {
                    if (entry.Type == DT_LNK || errno == ENOENT)
                        list_.CountBrokenLink(frame.Folder + entry.Name);
                    else
                        list_.CountUnreadable(frame.Folder + entry.Name);
                } else if (entry.Type != DT_REG && S_ISDIR(info.st_mode)) {
                    frame.SubFolders.push_back(std::move(entry));  // a folder named like a picture
                } else if (::faccessat(fd, entry.Raw.constData(), R_OK, 0) != 0) {
                    list_.CountUnreadable(frame.Folder + entry.Name);
                } else {
                    batch.Add(entry.Name, entry.Folded);
                }
            }
        }
        batch.Flush();
        if (!options_.SubFolders || frame.SubFolders.empty() || list_.Abandoned()) {
            ::close(fd);
            return;
        }
        std::sort(frame.SubFolders.begin(), frame.SubFolders.end(), EntryByName);
        stack_.push_back(std::move(frame));
        ++openFrames_;
        SpareDescriptors(stack_.size() - 1);
    }

    // Reads the entries of the frame's folder: pictures into `groups` by
    // format, possible sub-folders into the frame.
    bool ReadFolder(TFrame& frame, std::vector<TEntry> (&groups)[gGroups])
    {
        const int listing = ::dup(frame.Fd);
        DIR* dir = listing < 0 ? nullptr : ::fdopendir(listing);
        if (!dir) {
            if (listing >= 0)
                ::close(listing);
            return false;
        }
        const QHash<QString, TGroup>& extensions = options_.AllFormats ? table_.All : table_.Basic;
        while (const dirent* entry = ::readdir(dir)) {
            if (list_.Abandoned())
                break;
            const char* raw = entry->d_name;
            if (raw[0] == '.' && (raw[1] == '\0' || (raw[1] == '.' && raw[2] == '\0')))
                continue;
            const std::optional<QString> text = platform::FileNameText(raw, frame.Folder);
            if (!text)
                continue;
            TEntry named{QByteArray(raw), *text, text->toCaseFolded(), entry->d_type};
            if (exclusion_.Excludes(named.Folded))
                continue;
            const QString extension = FoldedExtension(named.Folded);
            const auto group = extensions.constFind(extension);
            if (named.Type != DT_DIR && group != extensions.cend()) {
                groups[group.value()].push_back(std::move(named));
                continue;
            }
            if (named.Type == DT_REG || (named.Type != DT_DIR && table_.Unreadable.contains(extension))) {
                if (table_.Unreadable.contains(extension))
                    list_.CountSkippedFormat(extension, frame.Folder + named.Name);
                continue;
            }
            if (options_.SubFolders)
                frame.SubFolders.push_back(std::move(named));
        }
        ::closedir(dir);
        return !list_.Abandoned();
    }

    // The open descriptor of frame `index`, reopened from its nearest open
    // ancestor when it was closed; -1 when the folder there is no longer the
    // one listed (renamed, replaced or gone since).
    int FrameFd(size_t index)
    {
        if (stack_[index].Fd >= 0)
            return stack_[index].Fd;
        size_t open = index;
        while (stack_[open].Fd < 0)
            --open;  // the listed folder's frame stays open
        int fd = stack_[open].Fd;
        for (size_t k = open + 1; k <= index; ++k) {
            const int next = ::openat(fd, stack_[k].Raw.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (fd != stack_[open].Fd)
                ::close(fd);
            if (next < 0 || !SameFolder(next, stack_[k].Identity)) {
                if (next >= 0)
                    ::close(next);
                platform::DebugLog("settings", QStringLiteral("%1: changed while it was walked; the rest of it is not walked")
                                         .arg(stack_[k].Folder));
                return -1;
            }
            fd = next;
        }
        stack_[index].Fd = fd;
        ++openFrames_;
        SpareDescriptors(index);
        return fd;
    }

    // Keeps the descriptors the stack holds within kOpenFrames, closing the
    // oldest but the listed folder's and `keep`'s.
    void SpareDescriptors(size_t keep)
    {
        for (size_t i = 1; openFrames_ > kOpenFrames && i < stack_.size(); ++i)
            if (i != keep && stack_[i].Fd >= 0)
                CloseFrame(stack_[i]);
    }

    void CloseFrame(TFrame& frame)
    {
        if (frame.Fd < 0)
            return;
        ::close(frame.Fd);
        frame.Fd = -1;
        --openFrames_;
    }

    void CloseAll()
    {
        for (TFrame& frame : stack_)
            CloseFrame(frame);
        stack_.clear();
    }

    template <typename T>
    static bool Insert(QSet<T>& set, const T& value)
    {
        const qsizetype before = set.size();
        set.insert(value);
        return set.size() != before;
    }

    TPictureList& list_;
    const TExtensionTable& table_;
    const TListedFolders folders_;
    QByteArray tree_;  // the real path of the listed folder being walked
    TFolderOptions options_;
    TFolderExclusion exclusion_;
    QSet<QPair<dev_t, ino_t>> visited_;
    std::vector<TFrame> stack_;
    int openFrames_ = 0;
    bool tooDeep_ = false;
    const platform::TKernelFolders kernelFolders_;
};

void LogSkipped(const TPictureList& list)
{
    const TSkippedFiles skipped = list.Skipped();
    if (!skipped.IsEmpty())
        platform::DebugLog("settings", QStringLiteral("left out of the pictures: %1").arg(skipped.Describe()));
}

}  // namespace

void WalkPictures(const QList<TPictureWalkEntry>& entries, TPictureList& list, const TPictureExtensions& extensions,
                  const TListedFolders& folders)
{
    const TExtensionTable table(extensions);
    TWalk(list, table, folders).Run(entries);
    if (!list.Abandoned())
        LogSkipped(list);
    list.Finish();
}

std::unique_ptr<TPictureSource> StartPictureWalk(const QList<TPictureWalkEntry>& entries,
                                                 const TPictureExtensions& extensions, const TListedFolders& folders,
                                                 QObject* parent)
{
    auto list = std::make_shared<TPictureList>();
    // The walk owns its copies of the entries, the folders, the extension
    // table and the list, so that it may outlive the source when a share
    // keeps it.
    auto walk = [list, entries, folders, table = std::make_shared<const TExtensionTable>(extensions)] {
        TWalk(*list, *table, folders).Run(entries);
        if (!list->Abandoned())
            LogSkipped(*list);
        list->Finish();
    };
    return std::make_unique<TPictureSource>(list, walk, parent);
}

QStringList WalkPicturesNow(const QList<TPictureWalkEntry>& entries, const TPictureExtensions& extensions,
                            const TListedFolders& folders)
{
    TPictureList list;
    WalkPictures(entries, list, extensions, folders);
    return list.ToStringList();
}

}  // namespace imagesaver::settings
