#pragma once
// Whether a file lies on a share (a file system served over the network or
// by a program in user space), where any call may stall for as long as the
// server or the program takes, or on a local disk.
#include <cstdint>
#include <optional>

namespace imagesaver::platform {

// Whether `type`, a file system type as statfs gives it (f_type), is a
// share: NFS, SMB/CIFS, FUSE (sshfs, rclone, GVfs, virtiofs, GlusterFS, and
// also ntfs-3g on a local disk, which stalls as freely), 9p, Ceph, AFS,
// Coda, NCP, Lustre, OrangeFS, GPFS or BeeGFS.
bool IsShareFileSystemType(std::uint64_t type);

// Whether the open file `fd` lies on a share. A file whose file system
// cannot be told counts as one: taking it for a share costs memory,
// taking a share for a local disk costs the main thread's time.
bool OpenFileLiesOnShare(int fd);

// The memory the kernel reckons new work can have without swapping
// (MemAvailable of /proc/meminfo), or nothing where it does not say.
std::optional<std::int64_t> AvailableMemoryBytes();

}  // namespace imagesaver::platform
