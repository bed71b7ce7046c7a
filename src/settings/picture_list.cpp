/*
 * Implements the summary of skipped files and a compact, deduplicating picture list. Each path is
 * split at its last "/" into a folder index and a name stored in one char16_t block. Each entry
 * holds its folder and name offset, and the name ends where the next entry's name begins.
 * Duplicates are found through an open-addressing table of FNV-1a hashes of the case-folded path,
 * continued from a cached per-folder state. Data is guarded by mutex_. The listener runs outside
 * that lock, under listenerMutex_, after additions and after Finish.
 */
#include "settings/picture_list.h"

#include <numeric>

#include "platform/debug_log.h"

namespace imagesaver::settings {

namespace {

// FNV-1a over UTF-16 code units: it can be continued, so a folder's state is
// computed once and each name in it only adds its own characters.
constexpr uint32_t kHashStart = 2166136261u;
// Each UTF-16 unit takes two FNV steps, low byte first, then high byte.
uint32_t ContinueHash(uint32_t hash, QStringView text)
{
    for (const QChar c : text) {
        hash = (hash ^ (c.unicode() & 0xFF)) * 16777619u;
        hash = (hash ^ (c.unicode() >> 8)) * 16777619u;
    }
    return hash;
}

// Plural(1, "file", "files") gives "1 file"; a count of 3 gives "3 files".
QString Plural(int count, const char* one, const char* many)
{
    return QStringLiteral("%1 %2").arg(count).arg(QLatin1String(count == 1 ? one : many));
}

}  // namespace

// FirstNamed is not counted; it only repeats files already counted.
int TSkippedFiles::Total() const
{
    return Unreadable + BrokenLinks + std::accumulate(Formats.cbegin(), Formats.cend(), 0);
}

QString TSkippedFiles::Describe() const
{
    QStringList parts;
    // Example: Formats {".heic": 2} and BrokenLinks 1 give "2 files in formats this build cannot
    // read: .heic ×2; 1 broken link".
    if (!Formats.isEmpty()) {
        int total = 0;
        QStringList kinds;
        for (auto it = Formats.cbegin(); it != Formats.cend(); ++it) {
            total += it.value();
            kinds << QStringLiteral("%1 \u00D7%2").arg(it.key()).arg(it.value());
        }
        parts << QStringLiteral("%1 in formats this build cannot read: %2")
                     .arg(Plural(total, "file", "files"), kinds.join(QStringLiteral(", ")));
    }
    if (Unreadable > 0)
        parts << QStringLiteral("%1 unreadable").arg(Unreadable);
    if (BrokenLinks > 0)
        parts << Plural(BrokenLinks, "broken link", "broken links");
    return parts.join(QStringLiteral("; "));
}

qsizetype TPictureList::Count() const
{
    const std::lock_guard lock(mutex_);
    return static_cast<qsizetype>(entries_.size());
}

// The caller holds the lock. Names are appended in entry order. Example: names "ab" then "cde"
// have offsets 0 and 2, so entry 1 runs from 2 to the block's end, 5.
QString TPictureList::PathAt(size_t index) const
{
    const TEntry& entry = entries_[index];
    const size_t end = index + 1 < entries_.size() ? entries_[index + 1].Offset : names_.size();
    const QStringView name(names_.data() + entry.Offset, static_cast<qsizetype>(end - entry.Offset));
    QString path;
    path.reserve(folders_[entry.Folder].size() + name.size());
    path.append(folders_[entry.Folder]).append(name);
    return path;
}

// Built only when two hashes match, for the exact comparison.
QString TPictureList::FoldedPathAt(size_t index) const
{
    const TEntry& entry = entries_[index];
    const size_t end = index + 1 < entries_.size() ? entries_[index + 1].Offset : names_.size();
    const QStringView name(names_.data() + entry.Offset, static_cast<qsizetype>(end - entry.Offset));
    return foldedFolders_[entry.Folder] + name.toString().toCaseFolded();
}

// An index out of range gives an empty string.
QString TPictureList::At(qsizetype index) const
{
    const std::lock_guard lock(mutex_);
    if (index < 0 || static_cast<size_t>(index) >= entries_.size())
        return {};
    return PathAt(static_cast<size_t>(index));
}

QStringList TPictureList::ToStringList() const
{
    const std::lock_guard lock(mutex_);
    QStringList list;
    list.reserve(static_cast<qsizetype>(entries_.size()));
    for (size_t i = 0; i < entries_.size(); ++i)
        list.append(PathAt(i));
    return list;
}

TSkippedFiles TPictureList::Skipped() const
{
    const std::lock_guard lock(mutex_);
    return TSkippedFiles(skipped_);
}

// Keyed by the exact folder string, so spellings that differ in case get separate indexes.
// Duplicates still match, because the hash and comparison use folded forms. The folder's hash
// state is cached so Insert hashes only the name.
uint32_t TPictureList::FolderIndex(const QString& folder, const QString& foldedFolder)
{
    const auto found = folderIndex_.constFind(folder);
    if (found != folderIndex_.cend())
        return found.value();
    const auto index = static_cast<uint32_t>(folders_.size());
    folders_.push_back(folder);
    foldedFolders_.push_back(foldedFolder);
    folderHashes_.push_back(ContinueHash(kHashStart, foldedFolder));
    folderIndex_.insert(folder, index);
    return index;
}

// slotCount must be a power of two for the mask; 64 and its doublings are. Slots hold index + 1,
// so 0 marks a free slot.
void TPictureList::Rehash(size_t slotCount)
{
    slots_.assign(slotCount, 0);
    const size_t mask = slotCount - 1;
    for (size_t i = 0; i < entries_.size(); ++i) {
        size_t slot = hashes_[i] & mask;
        while (slots_[slot] != 0)
            slot = (slot + 1) & mask;
        slots_[slot] = static_cast<uint32_t>(i + 1);
    }
}

bool TPictureList::Insert(uint32_t folder, QStringView name, QStringView foldedName, bool repeat)
{
    const uint32_t hash = ContinueHash(folderHashes_[folder], foldedName);
    // Grows before the table passes half full. At 32 entries in 64 slots, the 33rd gives 66 > 64,
    // so the table grows to 128. The first insert finds no slots and makes 64. Free slots always
    // remain, so probing ends.
    if ((entries_.size() + 1) * 2 > slots_.size())
        Rehash(slots_.empty() ? 64 : slots_.size() * 2);
    const size_t mask = slots_.size() - 1;
    size_t slot = hash & mask;
    QString folded;  // made only when a stored path has the same hash
    while (slots_[slot] != 0) {
        // With `repeat` no comparison is made. The first free slot is taken, and the copy is still
        // in the table for later lookups.
        if (repeat) {
            slot = (slot + 1) & mask;
            continue;
        }
        const size_t other = slots_[slot] - 1;
        if (hashes_[other] == hash) {
            if (folded.isNull())
                folded = foldedFolders_[folder] + foldedName.toString();
            if (FoldedPathAt(other) == folded)
                return false;
        }
        slot = (slot + 1) & mask;
    }
    // Slot, entry, name and hash are stored together, so index i means the same entry in entries_
    // and hashes_.
    slots_[slot] = static_cast<uint32_t>(entries_.size() + 1);
    entries_.push_back(TEntry{folder, static_cast<uint32_t>(names_.size())});
    names_.insert(names_.end(), name.utf16(), name.utf16() + name.size());
    hashes_.push_back(hash);
    return true;
}

bool TPictureList::Add(const QString& path, bool repeat)
{
    // cut is one past the last "/". "/p/a.jpg" gives folder "/p/" and name "a.jpg". With no "/",
    // the folder is empty and the name is the whole path.
    const qsizetype cut = path.lastIndexOf(QLatin1Char('/')) + 1;
    const QString folder = path.left(cut);
    const QString name = path.mid(cut);
    // Simple case folding works character by character, so the folded path
    // is the folded folder followed by the folded name.
    const QString foldedName = name.toCaseFolded();
    bool added = false;
    {
        const std::lock_guard lock(mutex_);
        // The lock is released before Notify. A listener that reads the list would otherwise block
        // on the non-recursive mutex.
        added = Insert(FolderIndex(folder, folder.toCaseFolded()), name, foldedName, repeat);
    }
    if (added)
        Notify();
    return added;
}

// One folder lookup and one notification serve the whole batch.
qsizetype TPictureList::AddFolder(const QString& folder, const QString& foldedFolder, const std::vector<TName>& names)
{
    qsizetype added = 0;
    {
        const std::lock_guard lock(mutex_);
        const uint32_t index = FolderIndex(folder, foldedFolder);
        for (const TName& name : names)
            if (Insert(index, name.Name, name.Folded, false))
                ++added;
    }
    if (added > 0)
        Notify();
    return added;
}

// The lock is taken only to store the text. Only the first kNamedSkippedFiles are kept; the debug
// log gets every one.
void TPictureList::NameSkipped(const QString& path, const QString& why)
{
    platform::DebugLog("settings", QStringLiteral("%1 left out of the pictures: %2").arg(path, why));
    const std::lock_guard lock(mutex_);
    if (skipped_.FirstNamed.size() < TSkippedFiles::kNamedSkippedFiles)
        skipped_.FirstNamed.append(QStringLiteral("%1: %2").arg(path, why));
}

void TPictureList::CountSkippedFormat(const QString& extension, const QString& path)
{
    NameSkipped(path, QStringLiteral("a picture format (%1) this build cannot read").arg(extension));
    const std::lock_guard lock(mutex_);
    ++skipped_.Formats[extension];
}

void TPictureList::CountUnreadable(const QString& path)
{
    NameSkipped(path, QStringLiteral("no permission to read it"));
    const std::lock_guard lock(mutex_);
    ++skipped_.Unreadable;
}

void TPictureList::CountBrokenLink(const QString& path)
{
    NameSkipped(path, QStringLiteral("a link to nothing"));
    const std::lock_guard lock(mutex_);
    ++skipped_.BrokenLinks;
}

// The release store pairs with the acquire in IsFinished. Notify comes after it, so a listener
// sees the list finished.
void TPictureList::Finish()
{
    finished_.store(true, std::memory_order_release);
    Notify();
}

void TPictureList::SetListener(std::function<void()> listener)
{
    const std::lock_guard lock(listenerMutex_);
    listener_ = std::move(listener);
}

// listenerMutex_ is held during the call. This is what lets SetListener wait for a call in
// progress.
void TPictureList::Notify()
{
    const std::lock_guard lock(listenerMutex_);
    if (listener_)
        listener_();
}

}  // namespace imagesaver::settings
