// Locating a saver's files and resolving the paths its settings file lists.
#include "../support/program_picture_extensions.h"
#include "settings/folder_listing.h"
#include "settings/media_lists.h"
#include "settings/listed_entry.h"
#include "settings/saver.h"
#include "settings/wildcard_mask.h"
#include "temp_tree.h"

namespace imagesaver::settings {

TEST(PathHelpers, FileNameNoExt)
{
    // A dot in a folder name is not an extension ("sav.ers"), a drive prefix with no separator is
    // cut off like a folder ("C:x.scr" gives "x"), and a path ending in a separator has an empty
    // name.
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\a\\x.jpg.jpg", "x"}, {"C:\\a\\noext", "noext"}, {"b.c.jpg", "b.c"},
        {"/opt/savers/Sunset", "Sunset"}, {"/opt/sav.ers/Sunset.scr", "Sunset"}, {"C:x.scr", "x"},
        {"/a/b/", ""},
    };
    for (const auto& [path, name] : cases)
        EXPECT_EQ(FileNameNoExt(QString::fromUtf8(path)), QString::fromUtf8(name)) << path;
}

// Positions start at 1 and 0 means not found. Case is ignored for non-ASCII letters too: "Ä" is
// found in "xxä" at position 3.
TEST(PathHelpers, PosNoCase)
{
    EXPECT_EQ(PosNoCase(QStringLiteral("http://"), QStringLiteral("HTTP://example.com")), 1);
    EXPECT_EQ(PosNoCase(QStringLiteral("Ä"), QStringLiteral("xxä")), 3);
    EXPECT_EQ(PosNoCase(QStringLiteral("www"), QStringLiteral("mailto:x")), 0);
}

TEST(PathHelpers, MasksAndFolderListing)
{
    // Masks match without regard to case. "*" takes any run, "?" takes exactly one character
    // ("a.002" fails "a?.002"), "*.*" needs a dot, and "*.jpg" does not take "jpeg" or a further
    // extension. The long row checks that a mask with many stars that cannot match returns false.
    const std::tuple<const char*, const char*, bool> masks[] = {
        {"x.JPG", "*.jpg", true},  {"w.jpeg", "*.jpg", false}, {"a.jpg.bak", "*.jpg", false},
        {"SunsetBeaches.002", "SUNSET*.002", true}, {"ab.002", "a?.002", true}, {"a.002", "a?.002", false},
        {"noext", "*.*", false},   {"a", "*", true},          {"aaaaaaaaaaaaaaaaaaaaaaab", "*a*a*a*a*a*c", false},
    };
    for (const auto& [name, mask, match] : masks)
        EXPECT_EQ(MatchesMask(QString::fromUtf8(name), QString::fromUtf8(mask)), match) << name << " ~ " << mask;

    TTempTree tree;
    for (const char* name : {"b.JPG", "a.jpg", ".hidden.jpg", "c.jpeg", "d.gif", "A.Jpg"})
        tree.Write(QStringLiteral("f/") + QString::fromUtf8(name), "x");
    tree.Folder(QStringLiteral("f/folder.jpg"));
    QStringList list{QStringLiteral("stale")};
    // The list is replaced, not added to ("stale" goes). Hidden files are included and folders are
    // skipped even when their names match. The last argument keeps the extension when true and
    // drops it when false; a trailing separator on the folder is accepted, and a missing folder
    // leaves the list empty.
    ListFolderFiles(tree.Path(QStringLiteral("f")), QStringLiteral("*.jpg"), list, true);
    EXPECT_EQ(list, (QStringList{QStringLiteral(".hidden.jpg"), QStringLiteral("A.Jpg"), QStringLiteral("a.jpg"),
                                 QStringLiteral("b.JPG")}));
    ListFolderFiles(tree.Path(QStringLiteral("f")) + QLatin1Char('/'), QStringLiteral("*.jpg"), list, false);
    EXPECT_EQ(list, (QStringList{QStringLiteral(".hidden"), QStringLiteral("A"), QStringLiteral("a"), QStringLiteral("b")}));
    ListFolderFiles(tree.Path(QStringLiteral("missing")), QStringLiteral("*"), list, true);
    EXPECT_TRUE(list.isEmpty());
}

namespace {

// SetUp maps drive C to "drive_c" and points the edition's key at "C:\Prism", so later Store calls
// in a test replace both unless they repeat them.
class Location : public ::testing::Test {
protected:
    // Opens the saver of the program file `executable`.
    const TSaver& Start(const QString& executable)
    {
        TSaverOpening opening = OpenSaver(executable, TPictureListing::Complete(test::ProgramPictureExtensions()));
        EXPECT_TRUE(opening.Saver) << opening.Failure.toStdString();
        saver = std::move(opening.Saver);
        return *saver;
    }
    const TSaverPlace& Place() const { return saver->Place; }
    void SetUp() override
    {
        drive = tree.Folder(QStringLiteral("drive_c"));
        // A saver opened again through Start replaces the one held before, so each Start in a test
        // reads the store and tree as they stand at that moment.
        tree.Store("[Drives]\r\nC=" + QFile::encodeName(drive) + "\r\n[Software\\Orbitec\\PrismPro]\r\n@=C:\\Prism\r\n");
    }
    TTempTree tree;
    QString drive;
    std::optional<TSaver> saver;
};

}  // namespace

TEST_F(Location, ShortNameFindsTheLongSettingsFile)
{
    tree.Write(QStringLiteral("savers/SunsetBeaches.002"), "");
    tree.Write(QStringLiteral("savers/SunsetCity.002"), "");
    tree.Write(QStringLiteral("config/imagesaver/registry.ini"),
               "[Software\\Orbitec\\SunsetBeaches]\r\n@=/opt/sunset\r\n[Software\\Orbitec\\PrismPro]\r\n@=/opt/prism\r\n");
    // The "~1" short name is matched against the settings files in the program folder. The saver's
    // own key, named by the long base name, gives the install folder with a trailing separator
    // added, ahead of the edition's key.
    Start(tree.Path(QStringLiteral("savers/SUNSET~1.SCR")));
    EXPECT_EQ(Place().ProgramFolder, tree.Path(QStringLiteral("savers/")));
    EXPECT_EQ(Place().BaseName, QStringLiteral("SunsetBeaches"));  // the first of two in name order
    EXPECT_EQ(Place().SettingsPath, tree.Path(QStringLiteral("savers/SunsetBeaches.002")));
    EXPECT_EQ(saver->File->FileName(), Place().SettingsPath);
    EXPECT_TRUE(Place().SettingsFileFound);
    EXPECT_EQ(Place().InstallFolder, QStringLiteral("/opt/sunset/"));
    EXPECT_EQ(Place().TempPicturePath, tree.Path(QStringLiteral("savers/tempimagefile")));
    EXPECT_EQ(saver->Record.TempPicturePath, Place().TempPicturePath);

    // No match keeps the short name; a file of the exact name wins.
    Start(tree.Path(QStringLiteral("savers/MOON~1")));
    EXPECT_EQ(Place().BaseName, QStringLiteral("MOON~1"));
    EXPECT_FALSE(Place().SettingsFileFound);  // the empty show's line then points to XScreenSaver's settings
    tree.Write(QStringLiteral("savers/Sunset~2.002"), "");
    Start(tree.Path(QStringLiteral("savers/Sunset~2")));
    EXPECT_EQ(Place().BaseName, QStringLiteral("Sunset~2"));
}

TEST_F(Location, BaseNameIsTheExecutablesOwnFileName)
{
    // ":" and "\\" are ordinary characters of a Linux file name.
    const char* const names[][2] = {
        {"Photos: 2020", "Photos: 2020"},
        {"Photos: 2020.scr", "Photos: 2020"},
        {"back\\slash.x.scr", "back\\slash.x"},
        {"C:saver", "C:saver"},
    };
    // Only a ".scr" ending is cut off: a name with no extension stays whole and "slash.x" keeps
    // its ".x". "C:saver" is not split at the colon, unlike FileNameNoExt's "C:x.scr". The ScrName
    // read back shows that the file of that base name was opened.
    for (const auto& [executable, base] : names) {
        const QString baseName = QString::fromUtf8(base);
        tree.Write(QStringLiteral("bin/") + baseName + QStringLiteral(".002"), "[Set]\r\nScrName=" + QByteArray(base) + "\r\n");
        Start(tree.Path(QStringLiteral("bin/") + QString::fromUtf8(executable)));
        EXPECT_EQ(Place().BaseName, baseName) << executable;
        EXPECT_EQ(saver->File->ReadText(QStringLiteral("Set"), QStringLiteral("ScrName"), QString()), baseName) << executable;
    }
}

TEST_F(Location, SupportFolderFromTheStoreOrTheFixedFolders)
{
    // The edition's key, with a drive path mapped through the drive map.
    tree.Folder(QStringLiteral("drive_c/Prism"));
    // "C:\Prism" goes through the drive map, and the install folder gets a trailing separator.
    Start(tree.Path(QStringLiteral("bin/saver")));
    EXPECT_EQ(Place().BaseName, QStringLiteral("saver"));
    EXPECT_EQ(Place().InstallFolder, drive + QStringLiteral("Prism/"));

    // "D:" is kept as "D:\"; an empty value gives a fixed folder.
    tree.Store("[Software\\Orbitec\\saver]\r\n@=D:\r\n");
    // "D:" is not in the drive map, so it is kept as a path of its own and not joined to any local
    // folder.
    Start(tree.Path(QStringLiteral("bin/saver")));
    EXPECT_EQ(Place().InstallFolder, QStringLiteral("D:/"));
    for (const QByteArray& store : {QByteArray("[Software\\Orbitec\\saver]\r\n@=\r\n"), QByteArray("[\\software\\orbitec\\SAVER\\]\r\nother=1\r\n"),
                                    QByteArray()}) {
        tree.Store(store);
        // An empty default value, a store with no usable default value, or an empty store each
        // give the first fixed folder when it exists as a folder, and otherwise the second.
        Start(tree.Path(QStringLiteral("bin/saver")));
        const QString expected = QFileInfo(QString::fromLatin1(kFirstDefaultInstallFolder)).isDir()
                                     ? QString::fromLatin1(kFirstDefaultInstallFolder)
                                     : QString::fromLatin1(kSecondDefaultInstallFolder);
        EXPECT_EQ(Place().InstallFolder, expected) << store.constData();
    }
}

TEST_F(Location, SettingsFileFoundWithoutRegardToCase)
{
    tree.Write(QStringLiteral("bin/MySaver.002"), "[Set]\r\nScrName=Mine\r\n");
    // The file is found without regard to case, and its name keeps the spelling it has on disk.
    Start(tree.Path(QStringLiteral("bin/mysaver")));
    EXPECT_EQ(saver->File->FileName(), tree.Path(QStringLiteral("bin/MySaver.002")));
    EXPECT_EQ(saver->Record.ScrName, QStringLiteral("Mine"));
}

TEST(OpenSaver, APathThatNamesNoProgramFileSaysWhy)
{
    // An empty path, a relative path and a path ending in a separator give no saver and a failure
    // text that is not empty.
    for (const char* path : {"", "relative/saver", "/opt/savers/"}) {
        const TSaverOpening opening = OpenSaver(QString::fromUtf8(path), TPictureListing::Complete(test::ProgramPictureExtensions()));
        EXPECT_FALSE(opening.Saver) << path;
        EXPECT_FALSE(opening.Failure.isEmpty()) << path;
    }
}

TEST_F(Location, ResolveListedPath)
{
    tree.Folder(QStringLiteral("drive_c/Prism/sample"));
    tree.Write(QStringLiteral("drive_c/Pics/a=b.jpg"), "x");
    tree.Write(QStringLiteral("drive_c/Pics/Photo.JPG"), "x");
    tree.Write(QStringLiteral("drive_c/Prism/sample/moved.jpg"), "x");
    tree.Write(QStringLiteral("bin/beside.jpg"), "x");
    tree.Write(QStringLiteral("bin/Pics"), "a file named like a folder");
    tree.Folder(QStringLiteral("drive_c/Prism/sample/Dir.jpg"));
    tree.Write(QStringLiteral("home/Photos/a.jpg"), "x");
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(tree.Path(QStringLiteral("home"))));
    const QString home = tree.Path(QStringLiteral("home/"));
    Start(tree.Path(QStringLiteral("bin/saver")));

    struct Case {
        QString Listed;
        bool Found;
        QString Result;
    };
    // ResolveListedPath rewrites the path in place and returns whether it was found. "**" becomes
    // "=" in files and addresses alike. A text containing "://" is taken as an address unchanged.
    // A path ending in a separator is found even when absent or on an unmapped drive. Paths are
    // matched without regard to case and keep the spelling on disk. A missing file is looked for
    // by name in the program folder and then in the support folder's "sample" folder. "~", "$HOME"
    // and "${HOME}" expand only as whole words.
    const Case cases[] = {
        {QStringLiteral("C:\\Pics\\a**b.jpg"), true, drive + QStringLiteral("Pics/a=b.jpg")},
        {QStringLiteral("c:\\PICS\\photo.jpg"), true, drive + QStringLiteral("Pics/Photo.JPG")},
        {QStringLiteral("C:/Pics/Photo.JPG"), true, drive + QStringLiteral("Pics/Photo.JPG")},
        {QStringLiteral("not an address://really"), true, QStringLiteral("not an address://really")},
        {QStringLiteral("http://x/a**b"), true, QStringLiteral("http://x/a=b")},
        {QStringLiteral("C:\\Nowhere\\"), true, drive + QStringLiteral("Nowhere/")},
        {QStringLiteral("C:\\pics\\"), true, drive + QStringLiteral("Pics/")},
        {QStringLiteral("Q:\\Unmapped\\"), true, QStringLiteral("Q:\\Unmapped\\")},
        {QStringLiteral("C:\\Pics"), true, tree.Path(QStringLiteral("bin/Pics"))},  // only as a file beside the program
        {QStringLiteral("D:\\old\\beside.jpg"), true, tree.Path(QStringLiteral("bin/beside.jpg"))},
        {QStringLiteral("E:\\old\\MOVED.jpg"), true, drive + QStringLiteral("Prism/sample/moved.jpg")},
        {QStringLiteral("C:\\old\\Dir.jpg"), false, QStringLiteral("C:\\old\\Dir.jpg")},  // a folder is no file
        {QStringLiteral("C:\\old\\gone.jpg"), false, QStringLiteral("C:\\old\\gone.jpg")},
        {QStringLiteral("C:\\old\\..\\.."), false, QStringLiteral("C:\\old\\..\\..")},
        {tree.Path(QStringLiteral("bin/beside.jpg")), true, tree.Path(QStringLiteral("bin/beside.jpg"))},
        {QString(), false, QString()},
        {QStringLiteral("**"), false, QStringLiteral("=")},
        // Folders and home folders as users write them.
        {QStringLiteral("C:\\Prism"), true, drive + QStringLiteral("Prism/")},
        {QStringLiteral("~/Photos"), true, home + QStringLiteral("Photos/")},
        {QStringLiteral("~/photos/A.JPG"), true, home + QStringLiteral("Photos/a.jpg")},
        {QStringLiteral("$HOME/Photos/"), true, home + QStringLiteral("Photos/")},
        {QStringLiteral("${HOME}\\Photos\\a.jpg"), true, home + QStringLiteral("Photos/a.jpg")},
        {QStringLiteral("~"), true, home},
        {QStringLiteral("~other/a.jpg"), false, QStringLiteral("~other/a.jpg")},
        {QStringLiteral("$HOMEWORK/a.jpg"), false, QStringLiteral("$HOMEWORK/a.jpg")},
    };
    // The opened saver searches its program folder and its support folder.
    const TListedFolders folders{tree.Path(QStringLiteral("bin/")), drive + QStringLiteral("Prism/")};
    // The program folder comes first and the support folder second, which sets the order of the
    // name search for moved files.
    EXPECT_EQ(saver->ListedFolders(), folders);
    for (const Case& c : cases) {
        QString path = c.Listed;
        EXPECT_EQ(ResolveListedPath(path, folders), c.Found) << c.Listed.toStdString();
        EXPECT_EQ(path, c.Result) << c.Listed.toStdString();
    }
    // Without folders (a path typed before any saver is open) a file is
    // looked for at its path alone.
    for (const char* moved : {"D:\\old\\beside.jpg", "E:\\old\\MOVED.jpg"}) {
        QString path = QString::fromLatin1(moved);
        // With no folders, moved files are not searched for by name, so both stay unfound.
        EXPECT_FALSE(ResolveListedPath(path, {})) << moved;
    }
    QString atItsPath = tree.Path(QStringLiteral("bin/beside.jpg"));
    EXPECT_TRUE(ResolveListedPath(atItsPath, {}));
    qputenv("HOME", oldHome);
}

}  // namespace imagesaver::settings
