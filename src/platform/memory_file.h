#pragma once
// A file that lives in memory and that a library which only takes file
// names (the media player's backend) opens by name: a memfd_create file
// named by its /proc/self/fd link, so nothing is left behind if the process
// dies, or, where the kernel or /proc lacks that, a private temporary file
// (mode 0600, unpredictable name, in $XDG_RUNTIME_DIR when there is one). The
// descriptor is closed, the file removed and its memory freed when this
// object goes and no one else holds the file open.
#include <QString>

#include <memory>

class QTemporaryFile;

namespace imagesaver::platform {

class TMemoryFile {
public:
    // An empty file for writing; null when neither kind can be made (the
    // reason goes to the debug log). `label` names it in /proc and in the
    // temporary file's name.
    static std::unique_ptr<TMemoryFile> Create(const QString& label);
    ~TMemoryFile();
    TMemoryFile(const TMemoryFile&) = delete;
    TMemoryFile& operator=(const TMemoryFile&) = delete;

    // Appends `size` bytes; false on a failed write (memory or the folder's
    // space ran out), said in the debug log.
    bool Append(const char* data, qint64 size);
    // Ends the writing: a memory file is sealed, so that nothing can change
    // or resize what readers of its name see.
    bool Finish();
    // The name that opens the file, on any thread of this process.
    QString Path() const;
    qint64 Size() const { return size_; }
    // Whether the file lives in a memfd (not in a temporary file).
    bool InMemory() const { return fd_ >= 0; }

private:
    TMemoryFile() = default;

    int fd_ = -1;
    std::unique_ptr<QTemporaryFile> fallback_;
    qint64 size_ = 0;
};

// Where private temporary files go: $XDG_RUNTIME_DIR, which belongs to the
// user alone, when it is a writable folder, else the system's temporary
// folder.
QString PrivateTemporaryFolder();

}  // namespace imagesaver::platform
