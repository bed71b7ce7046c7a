// The folder walk and the picture list it fills while the show reads it.
#include <QCoreApplication>
#include <QImageReader>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include "../support/program_picture_extensions.h"
#include "picture/picture_formats.h"
#include "settings/picture_extensions.h"
#include "settings/picture_list.h"
#include "settings/picture_source.h"
#include "settings/picture_walk.h"
#include "../support/forked_tool.h"
#include "temp_tree.h"

namespace imagesaver::settings {

namespace {

TPictureWalkEntry Folder(const QString& path, bool subFolders = true) { return {path, TFolderOptions{true, subFolders, {}}}; }

// The formats these walks take for pictures, and one they cannot read.
TPictureExtensions Pictures() { return {{"jpg", "gif", "bmp", "png"}, {"tga"}}; }

TEST(PictureList, EachPathOnceWithoutRegardToCaseUnlessRepeated)
{
    TPictureList list;
    EXPECT_TRUE(list.Add(QStringLiteral("/P/a.jpg")));
    EXPECT_FALSE(list.Add(QStringLiteral("/p/A.JPG")));
    EXPECT_TRUE(list.Add(QStringLiteral("/p/A.JPG"), true));
    const std::vector<TPictureList::TName> names{{u"A.jpg", u"a.jpg"}, {u"b.jpg", u"b.jpg"}, {u"\u00C9t\u00E9.jpg", u"\u00E9t\u00E9.jpg"}};
    EXPECT_EQ(list.AddFolder(QStringLiteral("/P/"), QStringLiteral("/p/"), names), 2);
    EXPECT_FALSE(list.Add(QStringLiteral("/P/\u00E9T\u00C9.jpg")));
    EXPECT_EQ(list.ToStringList(), (QStringList{"/P/a.jpg", "/p/A.JPG", "/P/b.jpg", "/P/\u00C9t\u00E9.jpg"}));
    EXPECT_EQ(list.At(3), QStringLiteral("/P/\u00C9t\u00E9.jpg"));
    EXPECT_EQ(list.At(4), QString());
    EXPECT_EQ(list.At(-1), QString());
}

TEST(PictureList, ManyPathsKeepTheirOrderAndStayDistinct)
{
    TPictureList list;
    std::vector<QString> storage, folded;
    for (int i = 0; i < 5000; ++i) {
        storage.push_back(QStringLiteral("IMG_%1.jpg").arg(i));
        folded.push_back(storage.back().toCaseFolded());
    }
    std::vector<TPictureList::TName> names;
    for (size_t i = 0; i < storage.size(); ++i)
        names.push_back({storage[i], folded[i]});
    EXPECT_EQ(list.AddFolder(QStringLiteral("/a/"), QStringLiteral("/a/"), names), 5000);
    EXPECT_EQ(list.AddFolder(QStringLiteral("/a/"), QStringLiteral("/a/"), names), 0);
    EXPECT_EQ(list.Count(), 5000);
    EXPECT_EQ(list.At(4321), QStringLiteral("/a/IMG_4321.jpg"));
}

TEST(SkippedFiles, DescribedByReason)
{
    TSkippedFiles skipped;
    EXPECT_EQ(skipped.Describe(), QString());
    skipped.Formats[QStringLiteral(".heic")] = 2;
    skipped.Formats[QStringLiteral(".jxl")] = 2;
    skipped.Unreadable = 1;
    skipped.BrokenLinks = 1;
    EXPECT_EQ(skipped.Describe(), QStringLiteral("4 files in formats this build cannot read: .heic \u00D72, .jxl \u00D72; "
                                                 "1 unreadable; 1 broken link"));
}

class PictureWalk : public ::testing::Test {
protected:
    TTempTree tree;
    QString Photos() const { return tree.Path(QStringLiteral("Photos/")); }
    void Link(const QString& target, const QString& relative) const
    {
        ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(tree.Path(relative)).constData()), 0);
    }
};

// Links to folders are followed only into the listed folder's own tree, and
// the kernel's folders are never walked.
TEST_F(PictureWalk, LinksStayInsideTheListedTree)
{
    tree.Write(QStringLiteral("Photos/a.jpg"), "x");
    tree.Write(QStringLiteral("Photos/trip/b.jpg"), "x");
    tree.Write(QStringLiteral("Elsewhere/c.jpg"), "x");
    Link(QStringLiteral("/"), QStringLiteral("Photos/root"));
    Link(QStringLiteral("/proc"), QStringLiteral("Photos/proc"));
    Link(tree.Path(QStringLiteral("Elsewhere")), QStringLiteral("Photos/elsewhere"));
    Link(tree.Path(QStringLiteral("Photos/trip")), QStringLiteral("Photos/best"));  // inside: walked once
    Link(tree.Path(QStringLiteral("Photos")), QStringLiteral("Photos/trip/up"));    // a circle: walked once
    EXPECT_EQ(WalkPicturesNow({Folder(Photos())}, Pictures()), (QStringList{Photos() + "a.jpg", Photos() + "best/b.jpg"}));

    // A link to a folder with a picture name is a folder, not a picture.
    EXPECT_EQ(WalkPicturesNow({Folder(QStringLiteral("/proc/")), Folder(QStringLiteral("/sys/")),
                               Folder(QStringLiteral("/dev/"))}, Pictures()),
              QStringList());
}

// A file server's own folders are never walked; the folder's patterns leave
// out files and folders anywhere in its tree, but never the listed folder.
TEST_F(PictureWalk, HousekeepingFoldersAndExcludePatternsAreLeftOut)
{
    tree.Write(QStringLiteral("Photos/a.jpg"), "x");
    tree.Write(QStringLiteral("Photos/@eaDir/a.jpg/SYNOPHOTO_THUMB_XL.jpg"), "x");
    tree.Write(QStringLiteral("Photos/#recycle/old.jpg"), "x");
    tree.Write(QStringLiteral("Photos/.@__thumb/a.jpg"), "x");
    tree.Write(QStringLiteral("Photos/trip/b.jpg"), "x");
    tree.Write(QStringLiteral("Photos/trip/b.tmp.jpg"), "x");
    tree.Write(QStringLiteral("Photos/trip/Old Scans/c.jpg"), "x");
    tree.Write(QStringLiteral("Photos/trip/Old Scans.jpg"), "x");
    tree.Write(QStringLiteral("@eaDir/d.jpg"), "x");
    EXPECT_EQ(WalkPicturesNow({Folder(Photos())}, Pictures()),
              (QStringList{Photos() + "a.jpg", Photos() + "trip/b.jpg", Photos() + "trip/b.tmp.jpg",
                           Photos() + "trip/Old Scans.jpg", Photos() + "trip/Old Scans/c.jpg"}));
    TPictureWalkEntry excluding = Folder(Photos());
    excluding.Options.Exclude = {QStringLiteral("old scans*"), QStringLiteral("*.tmp.*")};
    EXPECT_EQ(WalkPicturesNow({excluding}, Pictures()), (QStringList{Photos() + "a.jpg", Photos() + "trip/b.jpg"}));
    excluding.Options.Exclude = {QStringLiteral("*")};
    EXPECT_EQ(WalkPicturesNow({excluding}, Pictures()), QStringList());
    EXPECT_EQ(WalkPicturesNow({Folder(tree.Path(QStringLiteral("@eaDir/")))}, Pictures()),
              QStringList{tree.Path(QStringLiteral("@eaDir/d.jpg"))});
}

// The walk lists exactly the files of the picture format table's
// extensions, in any letter case: those of the formats Qt reads through a
// plug-in only where this build's Qt has it, the others counted as left out;
// and without AllFormats only .jpg, .gif and .bmp. The settings dialog's file
// chooser offers the same.
TEST_F(PictureWalk, ListsExactlyTheFormatTablesExtensions)
{
    const QList<QByteArray> qtReads = QImageReader::supportedImageFormats();
    const picture::TPictureFormat& imageReader = picture::PictureFormats().back();
    QStringList listed, masks;
    QMap<QString, int> unreadable;
    int n = 0;
    for (const picture::TPictureFormat& format : picture::PictureFormats()) {
        for (std::string_view extension : format.Extensions) {
            const QString upper = QString::fromLatin1(extension.data(), qsizetype(extension.size()));
            const QString name = QStringLiteral("%1.%2").arg(n, 2, 10, QLatin1Char('0')).arg(n % 2 ? upper : upper.toLower());
            ++n;
            tree.Write(QStringLiteral("Photos/") + name, "x");
            if (&format == &imageReader && !qtReads.contains(upper.toLower().toLatin1())) {
                unreadable[QLatin1Char('.') + upper.toLower()] = 1;
                continue;
            }
            listed << Photos() + name;
            masks << QStringLiteral("*.") + upper.toLower();
        }
    }
    for (const char* other : {"notes.txt", "clip.mng", "icon.ico", "drawing.svg", "cursor.cur", "x.jpg.txt"})
        tree.Write(QStringLiteral("Photos/") + QString::fromLatin1(other), "x");

    TPictureList list;
    WalkPictures({Folder(Photos())}, list, test::ProgramPictureExtensions());
    QStringList walked = list.ToStringList();
    std::sort(walked.begin(), walked.end());
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(walked, listed);
    EXPECT_EQ(list.Skipped().Formats, unreadable);
    QStringList offered = PictureFileMasks(test::ProgramPictureExtensions());
    std::sort(offered.begin(), offered.end());
    std::sort(masks.begin(), masks.end());
    EXPECT_EQ(offered, masks);

    const QStringList basic = WalkPicturesNow({{Photos(), {false, false, {}}}}, test::ProgramPictureExtensions());
    QStringList basicExtensions;
    for (const QString& path : basic)
        basicExtensions << path.section(QLatin1Char('.'), -1).toLower();
    EXPECT_EQ(basicExtensions, (QStringList{"jpg", "gif", "bmp"}));
}

TEST_F(PictureWalk, SkippedFilesAreCountedAndNamedNotListed)
{
    tree.Write(QStringLiteral("Photos/a.jpg"), "x");
    tree.Write(QStringLiteral("Photos/notes.txt"), "x");
    Link(tree.Path(QStringLiteral("gone.jpg")), QStringLiteral("Photos/broken.jpg"));
    Link(tree.Path(QStringLiteral("gone.txt")), QStringLiteral("Photos/broken.txt"));  // no picture: not counted
    int unreadable = 0;
    if (::geteuid() != 0) {  // root reads every file
        tree.Write(QStringLiteral("Photos/locked.jpg"), "x");
        QFile::setPermissions(tree.Path(QStringLiteral("Photos/locked.jpg")), {});
        unreadable = 1;
    }
    tree.Write(QStringLiteral("Photos/x.TGA"), "x");
    TPictureList list;
    WalkPictures({Folder(Photos())}, list, Pictures());
    EXPECT_TRUE(list.IsFinished());
    EXPECT_EQ(list.ToStringList(), QStringList{Photos() + "a.jpg"});
    const TSkippedFiles skipped = list.Skipped();
    EXPECT_EQ(skipped.BrokenLinks, 1);
    EXPECT_EQ(skipped.Unreadable, unreadable);
    EXPECT_EQ(skipped.Formats, (QMap<QString, int>{{QStringLiteral(".tga"), 1}}));
    // Each is named with its reason.
    EXPECT_EQ(skipped.FirstNamed.size(), skipped.Total());
    EXPECT_TRUE(skipped.FirstNamed.contains(Photos() + "broken.jpg: a link to nothing")) << skipped.FirstNamed.join('\n').toStdString();
    if (unreadable) {
        EXPECT_TRUE(skipped.FirstNamed.contains(Photos() + "locked.jpg: no permission to read it"));
    }

    // Only the first few are kept by name.
    tree.Folder(QStringLiteral("Many"));
    for (int i = 0; i < 7; ++i)
        Link(tree.Path(QStringLiteral("gone.jpg")), QStringLiteral("Many/%1.jpg").arg(i));
    TPictureList many;
    WalkPictures({Folder(tree.Path(QStringLiteral("Many/")))}, many, Pictures());
    EXPECT_EQ(many.Skipped().Total(), 7);
    EXPECT_EQ(many.Skipped().FirstNamed.size(), TSkippedFiles::kNamedSkippedFiles);
}

// A sub-folder that someone swaps for a link after its parent was listed and
// before its own turn is followed only when the link stays inside the tree.
TEST_F(PictureWalk, FolderSwappedForALinkDuringTheWalk)
{
    struct TCase {
        const char* LinkTarget;
        QStringList Expected;
    };
    const TCase cases[] = {{"Outside", {"a.jpg"}}, {"Photos/was-sub", {"a.jpg", "sub/b.jpg"}}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.LinkTarget);
        TTempTree own;
        own.Write(QStringLiteral("Photos/a.jpg"), "x");
        own.Write(QStringLiteral("Photos/sub/b.jpg"), "x");
        own.Write(QStringLiteral("Outside/secret.jpg"), "x");
        const QByteArray sub = QFile::encodeName(own.Path(QStringLiteral("Photos/sub")));
        const QByteArray target = QFile::encodeName(own.Path(QString::fromLatin1(c.LinkTarget)));
        TPictureList list;
        bool swapped = false;
        // Told after the top folder's pictures went in, before "sub" is opened.
        list.SetListener([&] {
            if (swapped)
                return;
            swapped = true;
            EXPECT_EQ(::rename(sub.constData(), QFile::encodeName(own.Path(QStringLiteral("Photos/was-sub"))).constData()), 0);
            EXPECT_EQ(::symlink(target.constData(), sub.constData()), 0);
        });
        WalkPictures({Folder(own.Path(QStringLiteral("Photos/")))}, list, Pictures());
        list.SetListener({});
        EXPECT_TRUE(swapped);
        QStringList expected;
        for (const QString& name : c.Expected)
            expected << own.Path(QStringLiteral("Photos/")) + name;
        EXPECT_EQ(list.ToStringList(), expected);
    }
}

// Makes `levels` nested folders named `name` under `top`, relative to each
// other (the whole path may be longer than the system lets a path be), and
// puts a picture into those of `pictureLevels`.
void MakeChain(const QString& top, const char* name, int levels, const std::vector<int>& pictureLevels)
{
    int fd = ::open(QFile::encodeName(top).constData(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    for (int level = 1; level <= levels; ++level) {
        ASSERT_EQ(::mkdirat(fd, name, 0755), 0);
        const int next = ::openat(fd, name, O_RDONLY | O_DIRECTORY);
        ::close(fd);
        ASSERT_GE(next, 0);
        fd = next;
        if (std::find(pictureLevels.begin(), pictureLevels.end(), level) != pictureLevels.end())
            ::close(::openat(fd, "deep.jpg", O_CREAT | O_WRONLY, 0644));
    }
    ::close(fd);
}

QString Nested(QString folder, const QString& name, int levels)
{
    for (int level = 0; level < levels; ++level)
        folder += name + QLatin1Char('/');
    return folder;
}

// Chains of nested folders, which anyone with write access to a shared folder
// can make: the walk's stack does not grow with their depth (here it runs on
// a thread with a small stack), and it goes as deep as pictures can still be
// opened by their path.
TEST_F(PictureWalk, DeepFolderChains)
{
    const QString photos = tree.Folder(QStringLiteral("Photos"));
    MakeChain(photos, "d", 400, {400});
    const QByteArray longName(200, 'z');
    const int fits = (PATH_MAX - 1 - photos.size() - 8) / (longName.size() + 1);
    MakeChain(photos, longName.constData(), fits + 3, {fits, fits + 3});

    QStringList walked;
    pthread_attr_t attributes;
    ::pthread_attr_init(&attributes);
    ::pthread_attr_setstacksize(&attributes, 512 * 1024);
    pthread_t thread;
    struct TJob {
        QString Photos;
        QStringList* Walked;
    } job{photos, &walked};
    ASSERT_EQ(::pthread_create(&thread, &attributes,
                               [](void* argument) -> void* {
                                   const auto* job = static_cast<TJob*>(argument);
                                   *job->Walked = WalkPicturesNow({Folder(job->Photos)}, Pictures());
                                   return nullptr;
                               },
                               &job),
              0);
    ::pthread_join(thread, nullptr);
    ::pthread_attr_destroy(&attributes);
    EXPECT_EQ(walked, (QStringList{Nested(photos, QStringLiteral("d"), 400) + "deep.jpg",
                                   Nested(photos, QString::fromLatin1(longName), fits) + "deep.jpg"}));
    // Too deep for the temporary folder's own removal, which goes by path.
    EXPECT_EQ(test_support::RunForkedTool(QStringLiteral("rm"), {QStringLiteral("-rf"), photos}), 0);
}

// Deep trees whose folders each still have sub-folders to come hold more
// folders open than the walk keeps descriptors for; those it closed are
// reopened in turn, and the order is the one of any other tree.
TEST_F(PictureWalk, DeepTreesWithPendingSubFoldersKeepTheirOrder)
{
    constexpr int kLevels = 100;
    QString folder = Photos();
    QStringList expected;
    for (int level = 0; level < kLevels; ++level) {
        tree.Write(folder.mid(tree.Path().size() + 1) + QStringLiteral("b/p.jpg"), "x");
        expected.prepend(folder + QStringLiteral("b/p.jpg"));
        folder += QStringLiteral("a/");
    }
    tree.Write(folder.mid(tree.Path().size() + 1) + QStringLiteral("x.jpg"), "x");
    expected.prepend(folder + QStringLiteral("x.jpg"));
    EXPECT_EQ(WalkPicturesNow({Folder(Photos())}, Pictures()), expected);
}

TEST_F(PictureWalk, AbandonedWalkAddsNothingMoreAndFinishes)
{
    tree.Write(QStringLiteral("Photos/a.jpg"), "x");
    TPictureList list;
    list.Abandon();
    WalkPictures({Folder(Photos()), {tree.Path(QStringLiteral("b.jpg")), {}}}, list, Pictures());
    EXPECT_EQ(list.Count(), 0);
    EXPECT_TRUE(list.IsFinished());
}

// The source fills on the walk's thread and reports on its own: the list it
// ends with is the one the walk makes at once, in the same order.
TEST_F(PictureWalk, SourceGrowsToTheCompleteListInOrder)
{
    char name[] = "picture_walk_test";
    char* argv[] = {name, nullptr};
    int argc = 1;
    QCoreApplication application(argc, argv);
    for (int folder = 0; folder < 20; ++folder)
        for (int i = 0; i < 30; ++i)
            tree.Write(QStringLiteral("Photos/%1/%2.%3").arg(folder).arg(i).arg(i % 3 ? "jpg" : "png"), "x");
    const QList<TPictureWalkEntry> entries{{tree.Write(QStringLiteral("single.gif"), "x"), {}, true},
                                           Folder(Photos()),
                                           {tree.Path(QStringLiteral("single.gif")), {}, true}};
    const QStringList complete = WalkPicturesNow(entries, Pictures());
    ASSERT_EQ(complete.size(), 602);

    const std::unique_ptr<TPictureSource> source = StartPictureWalk(entries, Pictures());
    QSignalSpy grown(source.get(), &TPictureSource::Grown);
    QSignalSpy completed(source.get(), &TPictureSource::Completed);
    ASSERT_TRUE(completed.wait(60000));
    EXPECT_EQ(completed.count(), 1);
    EXPECT_EQ(completed.front().front().value<qsizetype>(), 602);
    ASSERT_GE(grown.count(), 1);
    EXPECT_EQ(grown.back().front().value<qsizetype>(), 602);
    EXPECT_TRUE(source->IsComplete());
    EXPECT_EQ(source->List()->ToStringList(), complete);
}

}  // namespace

}  // namespace imagesaver::settings
