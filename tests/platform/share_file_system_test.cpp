// Which file systems are shares, where the music reads a large track into
// memory rather than have the main thread open it by its name.
#include "platform/share_file_system.h"

#include <gtest/gtest.h>

namespace imagesaver::platform {

namespace {

// Where a track lies, by the file system type statfs gives.
TEST(ShareFileSystemTest, SharesAreToldFromLocalFileSystems)
{
    const struct {
        std::uint64_t type;
        const char* name;
        bool share;
    } cases[] = {
        {0x6969, "NFS", true},           {0xFF534D42, "CIFS", true},     {0xFE534D42, "SMB2", true},
        {0x517B, "SMB", true},           {0x65735546, "FUSE", true},     {0x01021997, "9p", true},
        {0x00c36400, "Ceph", true},      {0x5346414F, "AFS", true},      {0x6B414653, "kAFS", true},
        {0x73757245, "Coda", true},      {0x0BD00BD0, "Lustre", true},   {0xEF53, "ext4", false},
        {0x58465342, "XFS", false},      {0x9123683E, "Btrfs", false},   {0x01021994, "tmpfs", false},
        {0x794c7630, "overlay", false},  {0x4d44, "FAT", false},         {0x2011BAB0, "exFAT", false},
        {0x5346544e, "NTFS (ntfs3)", false}, {0xF2F52010, "F2FS", false}, {0x9660, "ISO 9660", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsShareFileSystemType(c.type), c.share) << c.name;
}

}  // namespace

}  // namespace imagesaver::platform
