#include "platform/path_mapping.h"

#include <QFile>
#include <QHash>
#include <QSet>
#include <QStringList>

#include <optional>
#include <unordered_map>
#include <dirent.h>
#include <sys/stat.h>

#include "platform/user_store.h"

namespace imagesaver::platform {

namespace {

bool Exists(const QString& path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0;
}

// The names of a folder's entries ("." and ".." left out); nothing when the
// folder cannot be read.
std::optional<QStringList> ReadFolder(const QString& folder)
{
    DIR* dir = ::opendir(QFile::encodeName(folder.isEmpty() ? QStringLiteral(".") : folder).constData());
    if (!dir)
        return std::nullopt;
    QStringList names;
    while (const dirent* entry = ::readdir(dir)) {
        const char* raw = entry->d_name;
        if (raw[0] == '.' && (raw[1] == '\0' || (raw[1] == '.' && raw[2] == '\0')))
            continue;
        names.append(QFile::decodeName(raw));
    }
    ::closedir(dir);
    return names;
}

// A path walked component by component: each one that does not exist as
// written replaced by its spelling on disk; from the first one found nowhere
// on, the rest as written.
struct TWalk {
    QString Built;
    bool Lost = false;       // a component was found nowhere
    bool Respelled = false;  // a component was replaced
};

// Of several entries equal without regard to case, the first in name order
// is taken, so the choice never depends on the file system's order.
void KeepFirstInNameOrder(QString& kept, const QString& candidate)
{
    if (kept.isEmpty() || candidate < kept)
        kept = candidate;
}

// The entry of `folder` equal to `name` without regard to case, read from
// the folder itself.
QString FindNoCaseOnDisk(const QString& folder, const QString& name)
{
    const std::optional<QStringList> names = ReadFolder(folder);
    if (!names)
        return {};
    const QString wanted = name.toCaseFolded();
    QString found;
    for (const QString& candidate : *names)
        if (candidate.size() == name.size() && candidate.toCaseFolded() == wanted)
            KeepFirstInNameOrder(found, candidate);
    return found;
}

}  // namespace

struct TFolderListingScope::Listings {
    struct Folder {
        bool Readable = false;
        QHash<QString, QString> ByFolded;  // case-folded name -> first entry in name order
        QSet<QString> Variants;  // entries whose folded name another entry shares
    };
    std::unordered_map<QString, Folder> Folders;  // node-based: a Folder never moves
    struct FolderWalk {
        TWalk Walk;
        const Folder* Listing = nullptr;  // of the folder walked to, unless lost
    };
    QHash<QString, FolderWalk> Walked;  // folder as written -> its walk

    const Folder& Get(const QString& path)
    {
        auto it = Folders.find(path);
        if (it != Folders.end())
            return it->second;
        Folder folder;
        if (std::optional<QStringList> names = ReadFolder(path)) {
            folder.Readable = true;
            folder.ByFolded.reserve(names->size());
            for (const QString& name : std::as_const(*names)) {
                QString& kept = folder.ByFolded[name.toCaseFolded()];
                if (!kept.isEmpty()) {
                    folder.Variants.insert(kept);
                    folder.Variants.insert(name);
                }
                KeepFirstInNameOrder(kept, name);
            }
        }
        return Folders.emplace(path, std::move(folder)).first->second;
    }
};

namespace {

thread_local TFolderListingScope::Listings* activeListings = nullptr;

// `part` as it is spelled in a listed folder: itself when an entry of that
// exact name exists, else the entry equal to it without regard to case.
QString SpellingInListing(const TFolderListingScope::Listings::Folder& listing, const QString& part)
{
    const QString found = listing.ByFolded.value(part.toCaseFolded());
    if (found.isEmpty() || found == part || !listing.Variants.contains(part))
        return found;
    return part;
}

// `part` as it is spelled in `folder`; empty when there is no such entry.
QString SpellingIn(const QString& folder, const QString& part)
{
    // A folder that can be searched but not read still answers a stat.
    if (activeListings) {
        const TFolderListingScope::Listings::Folder& listing = activeListings->Get(folder);
        if (listing.Readable)
            return SpellingInListing(listing, part);
    }
    if (Exists(folder + part))
        return part;
    return FindNoCaseOnDisk(folder, part);
}

void WalkOne(TWalk& walk, QString part, bool last, bool folder)
{
    if (!walk.Lost && part != QLatin1String(".") && part != QLatin1String("..")) {
        const QString found = SpellingIn(walk.Built, part);
        if (found.isEmpty()) {
            walk.Lost = true;
        } else if (found != part) {
            walk.Respelled = true;
            part = found;
        }
    }
    walk.Built += part;
    if (!last || folder)
        walk.Built += QLatin1Char('/');
}

TWalk WalkComponents(const QString& path)
{
    const bool folder = path.endsWith(QLatin1Char('/'));
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    TWalk walk;
    if (path.startsWith(QLatin1Char('/')))
        walk.Built = QStringLiteral("/");
    for (qsizetype i = 0; i < parts.size(); ++i)
        WalkOne(walk, parts[i], i + 1 == parts.size(), folder);
    return walk;
}

// Within a load, the many names of one folder share the walk of the folder
// and its listing.
TWalk WalkWithFolderMemo(const QString& path)
{
    const qsizetype cut = path.lastIndexOf(QLatin1Char('/'));
    // A folder (ending in "/") names nothing inside itself: its own listing,
    // which may be long or on a slow disk, is not read for it.
    if (cut < 0 || cut == path.size() - 1)
        return WalkComponents(path);
    const QString folderPart = path.left(cut + 1);
    auto it = activeListings->Walked.constFind(folderPart);
    if (it == activeListings->Walked.constEnd()) {
        TFolderListingScope::Listings::FolderWalk folderWalk{WalkComponents(folderPart), nullptr};
        if (!folderWalk.Walk.Lost) {
            const auto& listing = activeListings->Get(folderWalk.Walk.Built);
            if (listing.Readable)
                folderWalk.Listing = &listing;
        }
        it = activeListings->Walked.insert(folderPart, folderWalk);
    }
    TWalk walk = it->Walk;
    const QString name = path.mid(cut + 1);
    if (name.isEmpty() || walk.Lost)
        walk.Built += name;
    else if (it->Listing && name != QLatin1String(".") && name != QLatin1String("..")) {
        const QString found = SpellingInListing(*it->Listing, name);
        walk.Lost = found.isEmpty();
        walk.Respelled = walk.Respelled || (!found.isEmpty() && found != name);
        walk.Built += found.isEmpty() ? name : found;
    } else {
        WalkOne(walk, name, true, false);
    }
    return walk;
}

}  // namespace

bool HasDriveLetter(const QString& path)
{
    return path.size() >= 2 && path[1] == QLatin1Char(':') && path[0].unicode() < 0x80 && path[0].isLetter();
}

QString MapListedPath(const QString& listed)
{
    QString path = listed;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (HasDriveLetter(path)) {
        const QString root = UserStoreDriveRoot(path[0]);
        if (root.isEmpty())
            return {};
        QString rest = path.mid(2);
        if (!rest.startsWith(QLatin1Char('/')))
            rest.prepend(QLatin1Char('/'));
        path = (root == QLatin1String("/") ? QString() : root) + rest;
    }
    if (path.isEmpty())
        return path;
    if (activeListings) {
        const TWalk walk = WalkWithFolderMemo(path);
        return walk.Lost || walk.Respelled ? walk.Built : path;
    }
    if (Exists(path))
        return path;
    return WalkComponents(path).Built;
}

TFolderListingScope::TFolderListingScope()
{
    if (!activeListings) {
        owned_ = std::make_unique<Listings>();
        activeListings = owned_.get();
    }
}

TFolderListingScope::~TFolderListingScope()
{
    if (owned_)
        activeListings = nullptr;
}

bool IsExistingFile(const QString& path)
{
    struct stat info {};
    return !path.isEmpty() && ::stat(QFile::encodeName(path).constData(), &info) == 0
           && !S_ISDIR(info.st_mode);
}

bool IsExistingFolder(const QString& path)
{
    struct stat info {};
    return !path.isEmpty() && ::stat(QFile::encodeName(path).constData(), &info) == 0
           && S_ISDIR(info.st_mode);
}

}  // namespace imagesaver::platform
