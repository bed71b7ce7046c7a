// Building the media lists from the list sections.
#include "located_saver.h"
#include "settings/media_lists.h"
#include "settings/picture_source.h"
#include "stalling_share.h"
#include "wait_until.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace imagesaver::settings {

namespace {

class MediaLists : public ::testing::Test {
protected:
    void SetUp() override
    {
        drive = tree.Folder(QStringLiteral("c"));
        tree.Store("[Drives]\r\nC=" + QFile::encodeName(drive) + "\r\n");
    }
    // Opens the saver "bin/s" with the given settings text, as start-up does.
    void Load(const QByteArray& settings,
              const TPictureListing& listing = TPictureListing::Complete(test::ProgramPictureExtensions()))
    {
        tree.Write(QStringLiteral("bin/s.002"), settings);
        saver.OpenProgram(tree.Path(QStringLiteral("bin/s")), listing);
    }
    QString C(const char* relative) const { return drive + QString::fromUtf8(relative); }
    TTempTree tree;
    QString drive;
    TTestSaver saver;
};

}  // namespace

TEST_F(MediaLists, EnableFlagsAndUnresolvableEntries)
{
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e=f.jpg"})
        tree.Write(QStringLiteral("c/") + QString::fromUtf8(name), "x");
    tree.Write(QStringLiteral("bin/moved.jpg"), "x");
    Load("[Pictures]\r\nC:\\a.jpg=1\r\nC:\\b.jpg=0\r\nC:\\c.jpg=\r\nC:\\d.jpg=true\r\nC:\\gone.jpg=1\r\n"
         "C:\\old\\moved.jpg=1\r\nC:\\e**f.jpg=0\r\nC:\\e**f.jpg=1\r\nhttp://x/y.jpg=1\r\n");
    EXPECT_EQ(saver.Record().PictureList,
              (QStringList{C("a.jpg"), C("c.jpg"), C("d.jpg"), tree.Path(QStringLiteral("bin/moved.jpg")), QStringLiteral("http://x/y.jpg")}));
}

TEST_F(MediaLists, PictureFoldersExpandWithoutDuplicates)
{
    for (const char* name : {"x.JPG", "y.gif", "z.bmp", "w.jpeg", "v.png", "a.jpg"})
        tree.Write(QStringLiteral("c/P/") + QString::fromUtf8(name), "x");
    tree.Folder(QStringLiteral("c/P/sub.jpg"));
    Load("[Pictures]\r\nC:\\P\\x.jpg=1\r\nC:\\p\\=1\r\nC:\\P\\z.bmp=1\r\nC:\\Missing\\=1\r\n"
         "[Music]\r\nC:\\P\\=1\r\n[Video]\r\nC:\\P\\=1\r\n[Flash]\r\nC:\\P\\y.gif=1\r\n");
    EXPECT_EQ(saver.Record().PictureList, (QStringList{C("P/x.JPG"), C("P/a.jpg"), C("P/y.gif"), C("P/z.bmp"),
                                                      C("P/z.bmp"), C("Missing/")}));
    EXPECT_EQ(saver.Record().MusicList, QStringList{C("P/")});
    EXPECT_EQ(saver.Record().VideoList, QStringList{C("P/")});
    EXPECT_EQ(saver.Record().FlashList, QStringList{C("P/y.gif")});

    // The duplicate test compares without regard to case against the whole list.
    QStringList list{C("P/X.jpg").toUpper()};
    AddPictureFolder(C("P/"), list, test::ProgramPictureExtensions());
    EXPECT_EQ(list, (QStringList{C("P/X.jpg").toUpper(), C("P/a.jpg"), C("P/y.gif"), C("P/z.bmp")}));
    AddPictureFolder(C("Missing/"), list, test::ProgramPictureExtensions());
    EXPECT_EQ(list.size(), 4);
}

// A saver whose pictures lie on a share that stopped answering loads at
// once: its entries are looked up by the walk, on the walk's own thread,
// which finds them as the list it was loaded from says once the share answers.
TEST_F(MediaLists, SavedPicturesOnAStalledShareAreLookedUpByTheWalk)
{
    tree.Write(QStringLiteral("c/P/a.jpg"), "x");
    tree.Write(QStringLiteral("bin/moved.jpg"), "x");
    const QByteArray settings = "[Pictures]\r\n/stalled-share/Photos\\=1\r\n/stalled-share/x.jpg=1\r\n"
                                "/stalled-share/Off\\=0\r\nC:\\P\\=1\r\nC:\\old\\moved.jpg=1\r\nD:\\moved.jpg=1\r\n"
                                "[Folder Options]\r\n/stalled-share/Photos\\=subfolders\r\n";
    {
        test::TStallingShare share("/stalled-share/");
        Load(settings, TPictureListing::InBackground());
        EXPECT_FALSE(share.CreatorLooked());
        EXPECT_TRUE(saver.Record().PictureList.isEmpty());
        ASSERT_EQ(saver.Record().PictureEntries.size(), 5);
        EXPECT_TRUE(saver.Record().PictureEntries[0].Options.SubFolders);

        const std::unique_ptr<TPictureSource> walk = StartPictureWalk(saver.Record().PictureEntries, test::ProgramPictureExtensions(), saver.Folders());
        EXPECT_TRUE(test_support::WaitUntil([&] { return share.Waiting() >= 1; }, test_support::kPatientMs));
        EXPECT_FALSE(walk->IsComplete());
        share.Release();
        ASSERT_TRUE(test_support::WaitUntil([&] { return walk->IsComplete(); }, test_support::kPatientMs));
        // The folder written with its separator stands as listed; the file
        // the share did not give is left out.
        EXPECT_EQ(walk->List()->ToStringList(),
                  (QStringList{QStringLiteral("/stalled-share/Photos/"), C("P/a.jpg"),
                               tree.Path(QStringLiteral("bin/moved.jpg")), tree.Path(QStringLiteral("bin/moved.jpg"))}));
    }
    // Loaded whole, the same entries give the same list.
    Load(settings);
    EXPECT_EQ(saver.Record().PictureList,
              (QStringList{QStringLiteral("/stalled-share/Photos/"), C("P/a.jpg"), tree.Path(QStringLiteral("bin/moved.jpg")),
                           tree.Path(QStringLiteral("bin/moved.jpg"))}));
}

// The program's end never waits for a walk held by a share that stopped
// answering: its source goes while the share still holds the walk, which
// ends on its own, dropping its list, once the share answers.
TEST_F(MediaLists, AWalkHeldByAStalledShareIsLeftWhenItsSourceGoes)
{
    test::TStallingShare share("/stalled-share/");
    std::weak_ptr<TPictureList> list;
    {
        const std::unique_ptr<TPictureSource> walk = StartPictureWalk(
            {TPictureWalkEntry{QStringLiteral("/stalled-share/Photos/"), {}, false, true}}, test::ProgramPictureExtensions());
        list = walk->List();
        ASSERT_TRUE(test_support::WaitUntil([&] { return share.Waiting() >= 1; }, test_support::kPatientMs));
    }
    EXPECT_GE(share.Waiting(), 1);
    EXPECT_FALSE(list.expired());
    share.Release();
    EXPECT_TRUE(test_support::WaitUntil([&] { return list.expired(); }, test_support::kPatientMs));
}

TEST_F(MediaLists, WebFoldersAddTheirShortcutAddresses)
{
    tree.Write(QStringLiteral("c/W/a.url"), "[InternetShortcut]\r\nURL=http://example.com/a\r\n");
    tree.Write(QStringLiteral("c/W/b.URL"), "[InternetShortcut]\r\nIconIndex=0\r\n");
    tree.Write(QStringLiteral("c/W/c.url"), QByteArray("\x00\xff\x13garbage", 10));
    tree.Write(QStringLiteral("c/W/d.url"), "[InternetShortcut]\r\nURL=http://example.com/a\r\n");
    tree.Folder(QStringLiteral("c/W/e.url"));
    Load("[Web]\r\nC:\\W\\=1\r\nhttps://example.org/=1\r\nC:\\W\\=0\r\n");
    EXPECT_EQ(saver.Record().WebList,
              (QStringList{QStringLiteral("http://example.com/a"), QStringLiteral("http://example.com/a"),
                           QStringLiteral("https://example.org/")}));
}

TEST_F(MediaLists, NoSettingsFileLeavesEveryListEmpty)
{
    saver.OpenProgram(tree.Path(QStringLiteral("bin/none")));
    for (const QStringList* list : {&saver.Record().PictureList, &saver.Record().MusicList, &saver.Record().FlashList,
                                    &saver.Record().VideoList, &saver.Record().WebList})
        EXPECT_TRUE(list->isEmpty());
    EXPECT_EQ(saver.Record().ScrName, QStringLiteral("Screensaver Setting"));
}

// Folder entries as users write them, and how far [Folder Options] lets a
// folder reach.
TEST_F(MediaLists, FoldersAsUsersWriteThem)
{
    for (const char* name : {"b.jpg", "a.PNG", "c.jpeg", "d.gif", "e.bmp", "f.webp", "g.tif", "notes.txt",
                             "sub/z.jpg", "sub/y.png", ".thumbnails/t.jpg"})
        tree.Write(QStringLiteral("home/Photos/") + QString::fromUtf8(name), "x");
    ASSERT_TRUE(QFile::link(QStringLiteral(".."), tree.Path(QStringLiteral("home/Photos/sub/loop"))));
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(tree.Path(QStringLiteral("home"))));
    auto photos = [&](std::initializer_list<const char*> names) {
        QStringList paths;
        for (const char* name : names)
            paths.append(tree.Path(QStringLiteral("home/Photos/")) + QString::fromUtf8(name));
        return paths;
    };
    const QStringList basic = photos({"b.jpg", "d.gif", "e.bmp"});
    const QStringList others = photos({"a.PNG", "c.jpeg", "f.webp", "g.tif"});
    struct Case {
        const char* Settings;
        QStringList Pictures;
    };
    const Case cases[] = {
        {"~/Photos=1", basic},
        {"$HOME/Photos/=1", basic},
        {"${HOME}\\Photos=1", basic},
        {"~/Photos/=1\r\n[Folder Options]\r\n~/Photos/=all-formats", basic + others},
        {"~/Photos/=1\r\n[Folder Options]\r\n~/Photos/=subfolders", basic + photos({"sub/z.jpg"})},
        {"~/Photos=1\r\n[Folder Options]\r\n~/Photos=all-formats subfolders",
         basic + others + photos({"sub/z.jpg", "sub/y.png"})},
        // The options belong to the entry as written.
        {"~/Photos=1\r\n[Folder Options]\r\n~/Photos/=all-formats", basic},
        {"~/Photos/sub/z.jpg=1\r\n~/photos=1\r\n[Folder Options]\r\n~/photos=subfolders",
         photos({"sub/z.jpg"}) + basic},
    };
    for (const Case& c : cases) {
        Load(QByteArray("[Pictures]\r\n") + c.Settings + "\r\n");
        EXPECT_EQ(saver.Record().PictureList, c.Pictures) << c.Settings;
    }

    // Music folders stay one entry each, found the same ways.
    Load("[Music]\r\n~/Photos=1\r\n$HOME/Photos/sub/z.jpg=1\r\n");
    EXPECT_EQ(saver.Record().MusicList, photos({"", "sub/z.jpg"}));
    qputenv("HOME", oldHome);
}

// A name that is not valid UTF-8 cannot be found again from its text: such a
// file is left out at listing, not listed and never shown.
TEST_F(MediaLists, NamesThatAreNotUtf8AreLeftOutAtListing)
{
    const QString folder = tree.Folder(QStringLiteral("Photos"));
    tree.Write(QStringLiteral("Photos/good.jpg"), "x");
    const QByteArray bad = QFile::encodeName(folder) + "caf\xe9.jpg";
    const int fd = ::open(bad.constData(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
    ASSERT_EQ(::mkdir((QFile::encodeName(folder) + "sub\xff").constData(), 0755), 0);
    Load("[Pictures]\r\n" + QFile::encodeName(folder) + "=1\r\n[Folder Options]\r\n" + QFile::encodeName(folder)
         + "=subfolders\r\n");
    EXPECT_EQ(saver.Record().PictureList, QStringList{folder + QStringLiteral("good.jpg")});
    // Qt cannot name these either, so the temporary folder could not remove them.
    ::unlink(bad.constData());
    ::rmdir((QFile::encodeName(folder) + "sub\xff").constData());
}

}  // namespace imagesaver::settings
