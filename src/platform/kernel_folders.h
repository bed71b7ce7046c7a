#pragma once
#include <QByteArray>
#include <QSet>

#include <sys/types.h>

namespace imagesaver::platform {

// The kernel's own folders (/proc, /sys, /dev and the file systems of its
// views: processes, devices, tracing, control groups): no photo library, and
// a walk through them can be endless. Folder walks never enter them.
class TKernelFolders {
public:
    // Notes the devices mounted on /proc, /sys and /dev (devtmpfs has no file
    // system type of its own to tell it by), unless one is the root's.
    TKernelFolders();

    // Whether a real path (no links, no "..") lies in /proc, /sys or /dev.
    static bool HoldsPath(const QByteArray& realPath);
    // Whether the open folder `fd` on device `device` is one of the kernel's.
    bool HoldsFolder(int fd, dev_t device) const;

private:
    QSet<dev_t> devices_;
};

}  // namespace imagesaver::platform
