// The user's choice of pictures and music, read from and written into the
// list sections of a settings file.
#include "../support/unprivileged.h"
#include "settings/media_lists.h"
#include "settings/media_selection.h"
#include "settings/saver_settings.h"
#include "settings/settings_file.h"
#include "located_saver.h"

namespace imagesaver::settings {

namespace {

// Locate must run before Read or Write: it stores a support-folder key, writes the given text as
// "bin/s.002" in a fresh tree and opens that saver, and only then do saver.File() and
// saver.Folders() refer to an open saver.
class MediaSelection : public ::testing::Test {
protected:
    QString Locate(const QByteArray& text) { return saver.Open(tree, QStringLiteral("bin"), text); }
    TMediaSelection Read() { return ReadMediaSelection(saver.File(), saver.Folders()); }
    // Returns whether the file was written; error receives the reason for a failed write, and
    // notKept receives one "entry: reason" text for each entry that was left out.
    bool Write(const TMediaSelection& selection, QString* error = nullptr, QStringList* notKept = nullptr)
    {
        return WriteMediaSelection(saver.File(), saver.Folders(), selection, error, notKept);
    }
    TTempTree tree;
    TTestSaver saver;
};

}  // namespace

TEST_F(MediaSelection, ReadsEnabledEntriesSortedIntoFoldersAndFiles)
{
    tree.Folder(QStringLiteral("Photos"));
    tree.Write(QStringLiteral("a.jpg"), "x");
    const QString photos = tree.Path(QStringLiteral("Photos"));
    // Enabled means "=1" or an empty value, so the empty "a.jpg=" counts and "off\=0" does not;
    // whether an entry exists is not checked, so "gone.jpg" stays.
    Locate("[Pictures]\r\n" + QFile::encodeName(photos) + "=1\r\nC:\\Pics\\=1\r\ngone.jpg=1\r\noff\\=0\r\n"
           + QFile::encodeName(tree.Path(QStringLiteral("a.jpg"))) + "=\r\nhttp://x/y.jpg=1\r\n"
           "[Music]\r\nC:\\Tunes\\=1\r\nsong**1.mp3=1\r\n"
           "[Folder Options]\r\n" + QFile::encodeName(photos) + "=subfolders  ALL-FORMATS junk\r\nc:\\pics\\=\r\n");
    const TMediaSelection selection = Read();
    // A path that is an existing folder counts as a folder even without a trailing separator. Its
    // options text is read without regard to case or extra spaces, and unknown words are dropped.
    // The empty options line written as "c:\pics\" gives "C:\Pics\" its default options.
    EXPECT_EQ(selection.PictureFolders,
              (QList<TMediaFolder>{{photos, {true, true}}, {QStringLiteral("C:\\Pics\\"), {}}}));
    EXPECT_EQ(selection.Pictures, (QStringList{QStringLiteral("gone.jpg"), tree.Path(QStringLiteral("a.jpg")),
                                               QStringLiteral("http://x/y.jpg")}));
    EXPECT_EQ(selection.MusicFolders, (QList<TMediaFolder>{{QStringLiteral("C:\\Tunes\\"), {}}}));
    // In a listed key "**" stands for "=", which would otherwise end the key.
    EXPECT_EQ(selection.MusicTracks, QStringList{QStringLiteral("song=1.mp3")});
}

TEST_F(MediaSelection, WriteKeepsListedLinesAndEveryOtherLine)
{
    const QByteArray before =
        "; made on Windows\r\n[Set]\r\nImageInterval=7\r\n[Pictures]\r\nC:\\Keep\\=1\r\nC:\\drop.jpg=1\r\n"
        "C:\\off.jpg=0\r\nC:\\Again.jpg=0\r\n\r\n[Folder Options]\r\nC:\\Gone\\=subfolders\r\n"
        "[captions]\r\na.jpg=Hello\r\n";
    const QString path = Locate(before);
    TMediaSelection selection = Read();
    ASSERT_EQ(selection.PictureFolders.size(), 1);
    // "c:\again.jpg" matches the disabled "C:\Again.jpg" line without regard to case, so that line
    // is switched to 1 and keeps its spelling. "C:\drop.jpg" was enabled but is no longer chosen,
    // so its line goes, while the disabled "C:\off.jpg" stays. The "=" in "a=b.jpg" is written as
    // "**".
    selection.Pictures = {QStringLiteral("c:\\again.jpg"), QStringLiteral("/home/u/a=b.jpg")};
    // NewMediaFolder adds the trailing separator; the expected file below shows "all-formats" in
    // both cases, with "subfolders" added only when the flag is true.
    selection.PictureFolders.append(NewMediaFolder(QStringLiteral("/home/u/Photos"), true));
    selection.PictureFolders.append(NewMediaFolder(QStringLiteral("/home/u/Flat/"), false));
    ASSERT_TRUE(Write(selection));
    // New folders and then new files go after the kept lines but before the blank line that ends
    // the section. The options of "C:\Gone\", which no listed folder uses, are kept, and the
    // comment and other sections are left byte for byte.
    EXPECT_EQ(TTempTree::Read(path),
              "; made on Windows\r\n[Set]\r\nImageInterval=7\r\n[Pictures]\r\nC:\\Keep\\=1\r\n"
              "C:\\off.jpg=0\r\nC:\\Again.jpg=1\r\n/home/u/Photos/=1\r\n/home/u/Flat/=1\r\n/home/u/a**b.jpg=1\r\n\r\n"
              "[Folder Options]\r\nC:\\Gone\\=subfolders\r\n/home/u/Photos/=all-formats subfolders\r\n"
              "/home/u/Flat/=all-formats\r\n[captions]\r\na.jpg=Hello\r\n");
    selection.Pictures.front() = QStringLiteral("C:\\Again.jpg");  // the line kept its spelling
    EXPECT_EQ(Read(), selection);

    // Removing a folder removes its options; writing the same choice again
    // changes nothing.
    selection.PictureFolders.removeAt(1);
    // Index 1 is "/home/u/Photos/", after "C:\Keep\".
    ASSERT_TRUE(Write(selection));
    const QByteArray after = TTempTree::Read(path);
    EXPECT_FALSE(after.contains("Photos"));
    EXPECT_TRUE(after.contains("C:\\Gone\\=subfolders"));
    // Writing an unchanged selection must leave the bytes as they were.
    ASSERT_TRUE(Write(selection));
    EXPECT_EQ(TTempTree::Read(path), after);
}

TEST_F(MediaSelection, FirstMusicTurnsMusicOn)
{
    // A disabled track is not music, so HasMusic is false before the write, and the first enabled
    // music entry sets PlayMusic to 1.
    const QString path = Locate("[Set]\r\nPlayMusic=0\r\n[Music]\r\nC:\\old.mp3=0\r\n");
    TMediaSelection selection = Read();
    EXPECT_FALSE(selection.HasMusic());
    selection.MusicFolders.append(NewMediaFolder(QStringLiteral("/m"), false));
    ASSERT_TRUE(Write(selection));
    EXPECT_EQ(TTempTree::Read(path),
              "[Set]\r\nPlayMusic=1\r\n[Music]\r\nC:\\old.mp3=0\r\n/m/=1\r\n");

    // Music that was there already leaves the user's choice alone.
    saver.File().WriteFlag(QStringLiteral("Set"), QStringLiteral("PlayMusic"), false);
    // The selection already holds "/m/", so adding a track leaves the PlayMusic of 0 just written.
    // The default of true in ReadFlag below shows that the stored value is read.
    selection.MusicTracks.append(QStringLiteral("/t.mp3"));
    ASSERT_TRUE(Write(selection));
    EXPECT_EQ(saver.File().ReadFlag(QStringLiteral("Set"), QStringLiteral("PlayMusic"), true), false);
}

// A music folder keeps whether it takes in its sub-folders, and the show's
// music list learns which folders do.
TEST_F(MediaSelection, MusicFoldersKeepTheirSubFolderChoice)
{
    tree.Folder(QStringLiteral("Library"));
    tree.Folder(QStringLiteral("Flat"));
    const QString library = tree.Path(QStringLiteral("Library/"));
    const QString flat = tree.Path(QStringLiteral("Flat/"));
    const QString path = Locate("[Set]\r\nPlayMusic=1\r\n");
    TMediaSelection selection;
    // Unlike NewMediaFolder, the expected options here are "subfolders" alone for the ticked
    // folder and no line at all for the other.
    selection.MusicFolders = {NewMusicFolder(library, true), NewMusicFolder(flat, false)};
    ASSERT_TRUE(Write(selection));
    const auto options = [this](const QString& folder) {
        return saver.File().ReadText(kFolderOptionsSection, folder, QStringLiteral("<none>"));
    };
    EXPECT_EQ(options(library), QStringLiteral("subfolders")) << TTempTree::Read(path).toStdString();
    EXPECT_EQ(options(flat), QStringLiteral("<none>"));
    EXPECT_EQ(Read(), selection);
    // Reopening loads the list from the file as start-up does: both folders are listed, but only
    // the one with "subfolders" is in MusicSubFolderEntries.
    saver.Reopen();
    EXPECT_EQ(saver.Record().MusicList, (QStringList{library, flat}));
    EXPECT_EQ(saver.Record().MusicSubFolderEntries, QStringList{library});

    // Unticked again, the folder's options go.
    selection.MusicFolders.front().Options.SubFolders = false;
    // Clearing the flag removes the options line rather than leaving an empty value.
    ASSERT_TRUE(Write(selection));
    EXPECT_EQ(options(library), QStringLiteral("<none>"));
}

// Entries the file cannot hold are named with the reason and left out; the
// rest is written, and music left out turns no music on.
TEST_F(MediaSelection, EntriesThatCannotBeListedAreNamedAndTurnNoMusicOn)
{
    // Windows-1252 text ("M\u00fcnchen"), so "\u00dc\u2013" would be DC 96, which reads as UTF-8.
    const QString path = Locate("[Set]\r\nPlayMusic=0\r\nPlace=M\xfcnchen\r\n[Pictures]\r\nC:\\a.jpg=1\r\n");
    TMediaSelection selection;
    selection.Pictures = {QStringLiteral("/x\ny.jpg"), QStringLiteral(";z.jpg"), QStringLiteral("/ok.jpg"),
                          QStringLiteral("/a**b.jpg")};
    selection.PictureFolders = {NewMediaFolder(QStringLiteral("/p/T\u00dc\u2013Sommer"), true)};
    selection.MusicTracks = {QStringLiteral("/m/a\nb.mp3")};
    QString error;
    QStringList notKept;
    EXPECT_TRUE(Write(selection, &error, &notKept)) << error.toStdString();
    EXPECT_EQ(error, QString());
    // The order is the folder first, named with its separator added, then the pictures in their
    // given order, then the track. "/ok.jpg" is the only entry written; "C:\a.jpg" goes because it
    // is no longer chosen, and PlayMusic stays 0 because the only track was left out.
    ASSERT_EQ(notKept.size(), 5) << notKept.join('|').toStdString();
    EXPECT_TRUE(notKept[0].startsWith(QStringLiteral("/p/T\u00dc\u2013Sommer/: "))) << notKept[0].toStdString();
    EXPECT_TRUE(notKept[1].contains(QStringLiteral("line break")));
    EXPECT_TRUE(notKept[2].startsWith(QStringLiteral(";z.jpg: ")));
    EXPECT_TRUE(notKept[3].contains(QStringLiteral("\"**\"")));
    EXPECT_TRUE(notKept[4].contains(QStringLiteral("line break")));
    EXPECT_EQ(TTempTree::Read(path), "[Set]\r\nPlayMusic=0\r\nPlace=M\xfcnchen\r\n[Pictures]\r\n/ok.jpg=1\r\n");
    // A name whose characters the file's present text already holds raises no problem.
    EXPECT_EQ(MediaEntryStorageProblem(saver.File(), false, QStringLiteral("/p/M\u00fcnchen/")), QString());

    const QByteArray readOnly = TTempTree::Read(path);
    // With the file readable by its owner only, a write returns false, puts the file's path in the
    // error and leaves the bytes unchanged.
    RunUnprivileged(tree.Path(), [&] {
        ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner));
        EXPECT_FALSE(Write(TMediaSelection{}, &error));
        EXPECT_TRUE(error.contains(path)) << error.toStdString();
        EXPECT_EQ(TTempTree::Read(path), readOnly);
    });
}

// The web address in Pictures is dropped from the result, yet it is not reported as missing.
TEST_F(MediaSelection, ResolvingSaysWhatTheShowWouldNotFind)
{
    tree.Write(QStringLiteral("Photos/a.jpg"), "x");
    const QString photos = tree.Path(QStringLiteral("Photos"));
    Locate("");
    TMediaSelection selection;
    // An unmapped drive letter and an absent folder are both left out and reported, even though a
    // listed folder ending in a separator counts as found when its path is only resolved.
    selection.PictureFolders = {NewMediaFolder(photos, true), {QStringLiteral("Q:\\Unmapped\\"), {}},
                                {tree.Path(QStringLiteral("Gone/")), {}}};
    selection.Pictures = {photos + QStringLiteral("/a.jpg"), QStringLiteral("nowhere.jpg"), QStringLiteral("http://x/a.jpg")};
    QSet<QString> missing;
    const TMediaSelection resolved = ResolveMediaSelection(selection, saver.Folders(), &missing);
    EXPECT_EQ(resolved.PictureFolders, (QList<TMediaFolder>{NewMediaFolder(photos, true)}));
    EXPECT_EQ(resolved.Pictures, QStringList{photos + QStringLiteral("/a.jpg")});
    EXPECT_EQ(missing, (QSet<QString>{QStringLiteral("Q:\\Unmapped\\"), tree.Path(QStringLiteral("Gone/")),
                                      QStringLiteral("nowhere.jpg")}));
}

}  // namespace imagesaver::settings
