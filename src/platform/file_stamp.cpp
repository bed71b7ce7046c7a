/*
 * Takes a stat() stamp of a file and compares stamps field by field. The cache keeps the last path
 * and stamp, and it answers true whenever they differ or the last stamp was racy.
 */
#include "platform/file_stamp.h"

#include <QFile>

#include <sys/stat.h>

namespace imagesaver::platform {

namespace {

// Larger files are read again only when their stamp changes: reading one on
// every look would cost more than the tick-sized race it closes.
constexpr off_t kRacyReloadLimit = 1 << 20;
// A file modified this few seconds before its stamp was taken is racy. For example, modified at
// 100 and stamped at 102 gives 2 < 3.
constexpr time_t kRacySeconds = 3;

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

}  // namespace

TFileStamp TFileStamp::Of(const QString& path)
{
    TFileStamp stamp;
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) == 0) {
        stamp.Exists = true;
        stamp.Device = info.st_dev;
        stamp.Inode = info.st_ino;
        stamp.Size = info.st_size;
        stamp.Modified = info.st_mtim;
        stamp.Changed = info.st_ctim;
    }
    return stamp;
}

bool TFileStamp::operator==(const TFileStamp& other) const
{
    return Exists == other.Exists && Device == other.Device && Inode == other.Inode && Size == other.Size
           && SameTime(Modified, other.Modified) && SameTime(Changed, other.Changed);
}

bool TFileStampCache::Changed(const QString& path)
{
    const TFileStamp stamp = TFileStamp::Of(path);
    if (valid_ && path_ == path && stamp_ == stamp && !racy_)
        return false;
    valid_ = true;
    path_ = path;
    stamp_ = stamp;
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // This is recomputed on each true answer, so a racy file keeps answering true until one call
    // finds it 3 or more seconds old.
    racy_ = stamp.Exists && stamp.Size < kRacyReloadLimit && now.tv_sec - stamp.Modified.tv_sec < kRacySeconds;
    return true;
}

}  // namespace imagesaver::platform
