#pragma once
#include <QString>

#include <ctime>
#include <sys/types.h>

namespace imagesaver::platform {

// What identifies one state of a file: a rewrite by rename changes the inode,
// one in place the size or the times.
struct TFileStamp {
    bool Exists = false;
    dev_t Device = 0;
    ino_t Inode = 0;
    off_t Size = 0;
    timespec Modified {};
    timespec Changed {};

    static TFileStamp Of(const QString& path);
    bool operator==(const TFileStamp& other) const;
};

// Tells whether what was read from a file still holds: the file is looked at
// (not read) on every call, and read again only when its stamp changed. File
// times are coarse: a small file changed in the same tick as it was read
// would look unchanged, so one modified moments before its stamp was taken is
// taken as changed each time (as git treats "racily clean" files).
class TFileStampCache {
public:
    // True when the file at `path` may differ from when this was last asked
    // (always the first time, and for another path); the caller then reads
    // it again. Stamp() is the file's state now.
    bool Changed(const QString& path);
    const TFileStamp& Stamp() const { return stamp_; }
    // The next Changed answers true (the caller wrote the file itself).
    void Forget() { valid_ = false; }

private:
    QString path_;
    TFileStamp stamp_;
    bool valid_ = false;
    bool racy_ = false;
};

}  // namespace imagesaver::platform
