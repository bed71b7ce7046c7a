#pragma once
// A folder on a full file system: a 64 KB tmpfs mounted on it, filled up by
// a filler file once the test has laid out its own files. Mounting needs
// root (CI runs the suite as root); elsewhere Mounted() is false and the test
// says why it skips.
#include <QByteArray>
#include <QFile>
#include <QString>

#include <cerrno>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

class TFullDisk {
public:
    explicit TFullDisk(const QString& folder) : folder_(QFile::encodeName(folder))
    {
        mounted_ = ::mount("tmpfs", folder_.constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k,mode=0755") == 0;
    }
    ~TFullDisk()
    {
        if (mounted_)
            ::umount2(folder_.constData(), MNT_DETACH);
    }
    TFullDisk(const TFullDisk&) = delete;
    TFullDisk& operator=(const TFullDisk&) = delete;

    bool Mounted() const { return mounted_; }

    // Uses up the rest of the space; true when a write then failed with
    // ENOSPC.
    bool Fill() const
    {
        const int fd = ::open((folder_ + "/.filler").constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        const QByteArray block(512, 'x');
        for (;;) {
            if (::write(fd, block.constData(), static_cast<size_t>(block.size())) < 0) {
                const bool full = errno == ENOSPC;
                ::close(fd);
                return full;
            }
        }
    }

private:
    QByteArray folder_;
    bool mounted_ = false;
};
