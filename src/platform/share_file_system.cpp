/*
 * Sorts file systems into shares and local disks by the type number statfs reports, and reads the
 * kernel's estimate of available memory. IsShareFileSystemType matches a type against a fixed
 * list. OpenFileLiesOnShare gets an open descriptor's type from fstatfs and passes it to that
 * match.
 */
#include "platform/share_file_system.h"

#include <QByteArray>
#include <QFile>

#include <linux/magic.h>
#include <sys/statfs.h>

namespace imagesaver::platform {

namespace {

// Types the kernel's own header leaves out: those of file systems built
// outside the kernel tree.
constexpr std::uint64_t kLustreMagic = 0x0BD00BD0;
constexpr std::uint64_t kOrangeFsMagic = 0x20030528;
constexpr std::uint64_t kGpfsMagic = 0x47504653;
constexpr std::uint64_t kBeeGfsMagic = 0x19830326;

}  // namespace

bool IsShareFileSystemType(std::uint64_t type)
{
    switch (type) {
    case NFS_SUPER_MAGIC:
    case SMB_SUPER_MAGIC:
    case CIFS_SUPER_MAGIC:
    case SMB2_SUPER_MAGIC:
    case FUSE_SUPER_MAGIC:
    case V9FS_MAGIC:
    case CEPH_SUPER_MAGIC:
    case AFS_SUPER_MAGIC:
    case AFS_FS_MAGIC:
    case CODA_SUPER_MAGIC:
    case NCP_SUPER_MAGIC:
    case kLustreMagic:
    case kOrangeFsMagic:
    case kGpfsMagic:
    case kBeeGfsMagic:
        return true;
    default:
        return false;
    }
}

bool OpenFileLiesOnShare(int fd)
{
    struct statfs info {};
    // A negative descriptor or a failed fstatfs counts as a share.
    if (fd < 0 || ::fstatfs(fd, &info) != 0)
        return true;
    // f_type is a signed long. On a 32-bit system, a type with its top bit set would sign-extend
    // to 64 bits and match no constant. Going through unsigned long keeps its 32 bits unchanged.
    return IsShareFileSystemType(static_cast<std::uint64_t>(static_cast<unsigned long>(info.f_type)));
}

std::optional<std::int64_t> AvailableMemoryBytes()
{
    QFile meminfo(QStringLiteral("/proc/meminfo"));
    if (!meminfo.open(QIODevice::ReadOnly))
        return std::nullopt;
    // "MemAvailable:    1234567 kB"
    for (QByteArray line = meminfo.readLine(); !line.isEmpty(); line = meminfo.readLine()) {
        if (!line.startsWith("MemAvailable:"))
            continue;
        // simplified collapses the runs of spaces, so "MemAvailable:    1234567 kB" splits into
        // "MemAvailable:", "1234567" and "kB". That gives 1234567 × 1024 = 1264196608 bytes.
        const QList<QByteArray> fields = line.simplified().split(' ');
        bool ok = false;
        const qint64 kilobytes = fields.size() >= 2 ? fields[1].toLongLong(&ok) : 0;
        // Only the first MemAvailable line is read. A missing, non-numeric or negative number
        // gives nothing rather than a guess.
        if (!ok || kilobytes < 0)
            return std::nullopt;
        return kilobytes * 1024;
    }
    return std::nullopt;
}

}  // namespace imagesaver::platform
