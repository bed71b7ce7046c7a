/*
 * Wraps a QFile in an unbuffered QIODevice whose reads follow the device's own position, fail once
 * cancellation is set, and record any read that returned fewer bytes than asked.
 */
#include "picture/picture_watched_file.h"

#include "picture/picture_cancel.h"

namespace imagesaver::picture {

WatchedPictureFile::WatchedPictureFile(const QString& path, const std::atomic<bool>* cancelled)
    : file_(path), cancelled_(cancelled)
{
}

bool WatchedPictureFile::Open()
{
    return file_.open(QIODevice::ReadOnly) && open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

qint64 WatchedPictureFile::readData(char* data, qint64 maxSize)
{
    if (ReadCancelled(cancelled_))
        return -1;
    // QIODevice keeps the position; handlers seek, the file follows.
    if (file_.pos() != pos() && !file_.seek(pos()))
        return -1;
    const qint64 got = file_.read(data, maxSize);
    // A short read, including zero bytes at the end, sets ranOut_ for good.
    if (got < maxSize)
        ranOut_ = true;
    return got;
}

}  // namespace imagesaver::picture
