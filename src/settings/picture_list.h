#pragma once
#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace imagesaver::settings {

// Why files of listed folders were left out of the pictures.
struct TSkippedFiles {
    // Files in picture formats this build cannot read, by extension (lower
    // case, with its dot).
    QMap<QString, int> Formats;
    int Unreadable = 0;   // no permission to read
    int BrokenLinks = 0;  // links to nothing
    // The first files left out (at most kNamedSkippedFiles), each as "PATH:
    // why"; the debug log names every one.
    QStringList FirstNamed;
    static constexpr int kNamedSkippedFiles = 5;
    int Total() const;

    bool IsEmpty() const { return Formats.isEmpty() && Unreadable == 0 && BrokenLinks == 0; }
    // "4 files in formats this build cannot read: .heic ×2, .jxl ×2; 1
    // unreadable; 1 broken link"; empty when nothing was skipped.
    QString Describe() const;
};

// The pictures of a show in list order, each path once (paths compared
// without regard to letter case), filled by one writer (the folder walk)
// while readers on other threads read what is there so far. Paths are kept
// as a table of folders and one block of file names, a few bytes a picture
// above the name itself, so a library of 100,000 photos costs megabytes, not
// tens of them. Every member may be called from any thread.
class TPictureList {
public:
    TPictureList() = default;
    TPictureList(const TPictureList&) = delete;
    TPictureList& operator=(const TPictureList&) = delete;

    // --- Reading
    qsizetype Count() const;
    // The path at `index`; empty when out of range.
    QString At(qsizetype index) const;
    // True once the writer has added everything it will add.
    bool IsFinished() const { return finished_.load(std::memory_order_acquire); }
    QStringList ToStringList() const;
    TSkippedFiles Skipped() const;

    // --- Writing (one writer thread)
    // Adds `path` unless the list holds it already (false then); with
    // `repeat`, adds it in any case.
    bool Add(const QString& path, bool repeat = false);
    // Adds `folder` + each name (the folder ends in "/"; `foldedFolder` and
    // each folded name are their case-folded forms) that the list does not
    // hold yet. Returns how many were added.
    struct TName {
        QStringView Name;
        QStringView Folded;
    };
    qsizetype AddFolder(const QString& folder, const QString& foldedFolder, const std::vector<TName>& names);
    // A file of the listed folders left out (`path`), and why: a picture
    // format this build cannot read (`extension`, lower case with its dot),
    // no permission to read it, a link to nothing. Each is named in the
    // debug log.
    void CountSkippedFormat(const QString& extension, const QString& path);
    void CountUnreadable(const QString& path);
    void CountBrokenLink(const QString& path);
    // Marks the list finished; the listener is told once more.
    void Finish();

    // --- Abandoning: the writer checks this between directory entries and
    // stops when it is set.
    void Abandon() { abandoned_.store(true, std::memory_order_release); }
    bool Abandoned() const { return abandoned_.load(std::memory_order_acquire); }

    // Called on the writer's thread after each batch of additions and after
    // Finish. Replacing it (or clearing it with an empty function) waits for
    // a call in progress, so once SetListener returns the old listener is
    // never called again.
    void SetListener(std::function<void()> listener);

private:
    struct TEntry {
        uint32_t Folder;
        uint32_t Offset;  // of the name in names_
    };
    uint32_t FolderIndex(const QString& folder, const QString& foldedFolder);
    // Names a skipped file in the debug log and, while there are few, in
    // skipped_; the lock is not held.
    void NameSkipped(const QString& path, const QString& why);
    QString PathAt(size_t index) const;
    QString FoldedPathAt(size_t index) const;
    // Adds the entry unless its folded path is held (or in any case with
    // `repeat`); the lock is held.
    bool Insert(uint32_t folder, QStringView name, QStringView foldedName, bool repeat);
    void Rehash(size_t slotCount);
    void Notify();

    mutable std::mutex mutex_;
    std::vector<QString> folders_;
    std::vector<QString> foldedFolders_;
    std::vector<uint32_t> folderHashes_;  // hash state after each folded folder
    std::vector<char16_t> names_;
    std::vector<TEntry> entries_;
    std::vector<uint32_t> hashes_;  // of each entry's folded path
    std::vector<uint32_t> slots_;   // open addressing: entry index + 1, 0 free
    TSkippedFiles skipped_;
    QHash<QString, uint32_t> folderIndex_;

    std::atomic<bool> finished_{false};
    std::atomic<bool> abandoned_{false};
    std::mutex listenerMutex_;
    std::function<void()> listener_;
};

}  // namespace imagesaver::settings
