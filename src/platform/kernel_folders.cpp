/*
 * Recognises folders of the kernel's pseudo file systems. The constructor records the devices of
 * /proc, /sys and /dev that differ from the root's; HoldsFolder matches an open folder first
 * against those devices, then against file system types read by fstatfs, while HoldsPath only
 * compares a real path's text.
 */
#include "platform/kernel_folders.h"

#include <cstring>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>

namespace imagesaver::platform {

TKernelFolders::TKernelFolders()
{
    struct stat root {};
    if (::stat("/", &root) != 0)
        return;
    for (const char* path : {"/proc", "/sys", "/dev"}) {
        struct stat info {};
        if (::stat(path, &info) == 0 && info.st_dev != root.st_dev)
            devices_.insert(info.st_dev);
    }
}

bool TKernelFolders::HoldsPath(const QByteArray& realPath)
{
    for (const char* root : {"/proc", "/sys", "/dev"}) {
        const auto length = static_cast<qsizetype>(std::strlen(root));
        // Only the root itself or a path under it matches: "/devices" starts with "/dev" but has
        // 'i' where a '/' must follow.
        if (realPath.startsWith(root) && (realPath.size() == length || realPath[length] == '/'))
            return true;
    }
    return false;
}

bool TKernelFolders::HoldsFolder(int fd, dev_t device) const
{
    if (devices_.contains(device))
        return true;
    struct statfs info {};
    if (::fstatfs(fd, &info) != 0)
        return false;
    switch (static_cast<unsigned long>(info.f_type)) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case DEVPTS_SUPER_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
    case SECURITYFS_MAGIC:
    case BPF_FS_MAGIC:
        return true;
    default:
        return false;
    }
}

}  // namespace imagesaver::platform
