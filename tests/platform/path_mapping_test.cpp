// Windows paths of a saver package on a Linux file system.
#include "platform/path_mapping.h"
#include "platform/user_store.h"
#include "temp_tree.h"

namespace imagesaver::platform {

// Each case pairs a listed Windows path with the expected result of MapListedPath: the drive
// letter is looked up in the store, either slash separates, and each part found on disk takes its
// real case. A part that is missing, such as Missing/x.jpg, is kept as written, and an unmapped
// drive gives an empty string.
TEST(PathMapping, DrivesCaseAndSeparators)
{
    TTempTree tree;
    const QString drive = tree.Folder(QStringLiteral("d"));
    tree.Write(QStringLiteral("d/My Pictures/Holiday/A.jpg"), "x");
    tree.Write(QStringLiteral("d/my pictures/other.jpg"), "x");  // two folders differing in case: the first in name order
    tree.Store("[Drives]\r\nD=" + QFile::encodeName(drive) + "/\r\n");

    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("D:\\My Pictures\\Holiday\\A.jpg"), drive + QStringLiteral("My Pictures/Holiday/A.jpg")},
        {QStringLiteral("d:\\MY PICTURES\\holiday\\a.JPG"), drive + QStringLiteral("My Pictures/Holiday/A.jpg")},
        {QStringLiteral("D:/my pictures/Other.jpg"), drive + QStringLiteral("my pictures/other.jpg")},
        {QStringLiteral("D:\\MY PICTURES\\Holiday\\"), drive + QStringLiteral("My Pictures/Holiday/")},
        {QStringLiteral("D:\\My Pictures\\Missing\\x.jpg"), drive + QStringLiteral("My Pictures/Missing/x.jpg")},
        {QStringLiteral("D:Holiday"), drive + QStringLiteral("Holiday")},
        {QStringLiteral("Q:\\x.jpg"), QString()},  // not mapped
        {tree.Path(QStringLiteral("D/MY PICTURES/Holiday/A.JPG")), drive + QStringLiteral("My Pictures/Holiday/A.jpg")},
    };
    // These lookups run outside any listing scope, so each call reads the folders afresh.
    for (const auto& [listed, mapped] : cases)
        EXPECT_EQ(MapListedPath(listed), mapped) << listed.toStdString();
    {
        // The same answers from the listings of one load, asked twice.
        const TFolderListingScope load;
        // A scope nested inside another must give the same answers, and the second round shows
        // that listings reused within the load match the first round.
        const TFolderListingScope nested;
        for (int round = 0; round < 2; ++round)
            for (const auto& [listed, mapped] : cases)
                EXPECT_EQ(MapListedPath(listed), mapped) << "in a load: " << listed.toStdString();
    }

    EXPECT_TRUE(IsExistingFile(drive + QStringLiteral("My Pictures/Holiday/A.jpg")));
    // IsExistingFile is false for a folder, and IsExistingFolder is false for an empty path.
    EXPECT_FALSE(IsExistingFile(drive + QStringLiteral("My Pictures")));
    EXPECT_TRUE(IsExistingFolder(drive + QStringLiteral("My Pictures")));
    EXPECT_FALSE(IsExistingFolder(QString()));
}

// A load reads each folder once; the next load sees the folder as it is then.
TEST(PathMapping, ListingsLastOneLoad)
{
    TTempTree tree;
    tree.Write(QStringLiteral("Pics/A.jpg"), "x");
    const QString listed = tree.Path(QStringLiteral("PICS/b.jpg"));
    {
        const TFolderListingScope load;
        // This lookup reads the Pics listing, which holds only A.jpg at that point.
        EXPECT_EQ(MapListedPath(tree.Path(QStringLiteral("pics/a.JPG"))), tree.Path(QStringLiteral("Pics/A.jpg")));
        tree.Write(QStringLiteral("Pics/B.JPG"), "x");
        // B.JPG was written after the listing was read, so b.jpg keeps the case it was written in.
        EXPECT_EQ(MapListedPath(listed), tree.Path(QStringLiteral("Pics/b.jpg")));  // not in the listing read
    }
    // With the scope gone, the folder is read again and B.JPG is found.
    EXPECT_EQ(MapListedPath(listed), tree.Path(QStringLiteral("Pics/B.JPG")));
    const TFolderListingScope nextLoad;
    EXPECT_EQ(MapListedPath(listed), tree.Path(QStringLiteral("Pics/B.JPG")));
}

TEST(PathMapping, DriveCFallsBackToTheWinePrefix)
{
    TTempTree tree;
    EXPECT_EQ(UserStoreDriveRoot(QLatin1Char('c')), QString());  // WINEPREFIX points nowhere
    const QString prefix = tree.Folder(QStringLiteral("wine"));
    tree.Folder(QStringLiteral("wine/drive_c/windows"));
    qputenv("WINEPREFIX", QFile::encodeName(prefix));
    // With no drive entry in the store, drive C resolves to drive_c under the prefix.
    EXPECT_EQ(UserStoreDriveRoot(QLatin1Char('c')), prefix + QStringLiteral("drive_c"));
    EXPECT_EQ(MapListedPath(QStringLiteral("C:\\WINDOWS\\")), prefix + QStringLiteral("drive_c/windows/"));
    EXPECT_EQ(UserStoreDriveRoot(QLatin1Char('d')), QString());
    // The lower-case section name and the key "c:" still match drive C, and this entry takes
    // precedence over the prefix.
    tree.Store("[drives]\r\nc:=/srv/c\r\n");
    EXPECT_EQ(UserStoreDriveRoot(QLatin1Char('C')), QStringLiteral("/srv/c"));  // the store wins
}

}  // namespace imagesaver::platform
