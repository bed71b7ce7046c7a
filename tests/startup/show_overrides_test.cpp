// Settings for one run on the command line, and XScreenSaver's image folder
// for a show with no pictures listed.
#include <gtest/gtest.h>

#include "../support/program_picture_extensions.h"
#include "settings/picture_walk.h"
#include "settings/saver_settings.h"
#include "startup/show_overrides.h"
#include "settings/picture_source.h"
#include "stalling_share.h"
#include "temp_tree.h"
#include "wait_until.h"

#include <chrono>

namespace imagesaver::startup {

TEST(ShowOverrides, TakeThePlaceOfTheSettingsForOneRun)
{
    TTempTree tree;
    tree.Write(QStringLiteral("Photos/a.jpg"), "x");
    tree.Write(QStringLiteral("Photos/b.png"), "x");
    tree.Write(QStringLiteral("Photos/trip/c.jpg"), "x");
    tree.Write(QStringLiteral("single.gif"), "x");
    const QString photos = tree.Path(QStringLiteral("Photos"));

    imagesaver::settings::TSaverSetting settings;
    settings.PictureList = {QStringLiteral("/old.jpg")};
    settings.MusicList = {QStringLiteral("/old.mp3")};
    settings.PlayMusic = false;
    TShowOverrides overrides;
    overrides.Interval = 12;
    overrides.Speed = 5;
    overrides.Shuffle = false;
    overrides.Pictures = {photos, tree.Path(QStringLiteral("single.gif")), tree.Path(QStringLiteral("missing"))};
    overrides.Music = {tree.Path(QStringLiteral("Photos"))};
    ApplyShowOverrides(overrides, settings);
    EXPECT_EQ(settings.ImageInterval, 12);
    EXPECT_EQ(settings.EffectSpeed, 5);
    EXPECT_FALSE(settings.RandomImage);
    // Every format of the folder, the file, and nothing for what is not there.
    EXPECT_EQ(imagesaver::settings::WalkPicturesNow(settings.PictureEntries, test::ProgramPictureExtensions()),
              QStringList({photos + "/a.jpg", photos + "/b.png", tree.Path("single.gif")}));
    EXPECT_TRUE(settings.PictureList.isEmpty());  // walked from the entries
    EXPECT_EQ(settings.MusicList, QStringList{photos});  // looked at when its turn comes
    EXPECT_TRUE(settings.PlayMusic);  // music given is music wanted

    overrides = {};
    overrides.Pictures = {photos};
    overrides.SubFolders = true;
    overrides.PlayMusic = false;
    ApplyShowOverrides(overrides, settings);
    EXPECT_EQ(imagesaver::settings::WalkPicturesNow(settings.PictureEntries, test::ProgramPictureExtensions()),
              QStringList({photos + "/a.jpg", photos + "/b.png", photos + "/trip/c.jpg"}));
    EXPECT_FALSE(settings.PlayMusic);
    EXPECT_EQ(settings.MusicList, QStringList{photos});  // unchanged without --music

    // --music-subfolders: the --music entries take in their sub-folders (the
    // music asks only of those that are folders), in place of the saver's own
    // choice.
    settings.MusicSubFolderEntries = {QStringLiteral("/old/")};
    overrides = {};
    overrides.Music = {photos, tree.Path(QStringLiteral("single.gif"))};
    ApplyShowOverrides(overrides, settings);
    EXPECT_TRUE(settings.MusicSubFolderEntries.isEmpty());
    overrides.MusicSubFolders = true;
    ApplyShowOverrides(overrides, settings);
    EXPECT_EQ(settings.MusicSubFolderEntries, QStringList({photos, tree.Path(QStringLiteral("single.gif"))}));

    // --caption names a choice, and shows it even where the saver hides its own captions.
    settings.ForceHide = true;
    overrides = {};
    overrides.Caption = QStringLiteral("date-and-place");
    ApplyShowOverrides(overrides, settings);
    EXPECT_EQ(settings.CaptionTemplate, QStringLiteral("{date} \u00B7 {place}"));
    EXPECT_FALSE(settings.ForceHide);
    overrides.Caption = QStringLiteral("none");
    ApplyShowOverrides(overrides, settings);
    EXPECT_EQ(settings.CaptionTemplate, QString());

    // --exclude: the saver's own folders leave out the names given too, and
    // its list is walked again; files listed singly stay.
    settings = {};
    settings.PictureEntries = {{photos + "/", {true, true, {QStringLiteral("*.png")}}},
                               {tree.Path(QStringLiteral("single.gif")), {}, true}};
    settings.PictureList = {photos + "/a.jpg"};
    overrides = {};
    overrides.Exclude = {QStringLiteral("trip"), QStringLiteral("*.PNG")};
    ApplyShowOverrides(overrides, settings);
    EXPECT_TRUE(settings.PictureList.isEmpty());
    EXPECT_EQ(settings.PictureEntries[0].Options.Exclude, QStringList({"*.png", "trip"}));
    EXPECT_EQ(imagesaver::settings::WalkPicturesNow(settings.PictureEntries, test::ProgramPictureExtensions()),
              QStringList({photos + "/a.jpg", tree.Path("single.gif")}));

    // --layout takes the saver's place for the run; without it the saver's own stays.
    settings.Layout = 1;
    ApplyShowOverrides({}, settings);
    EXPECT_EQ(settings.Layout, 1);
    overrides = {};
    overrides.Layout = 2;
    ApplyShowOverrides(overrides, settings);
    EXPECT_EQ(settings.Layout, 2);
}

TEST(ShowOverrides, XScreenSaverImageFolderOnlyWhenNoPicturesAreListed)
{
    TTempTree tree;
    const QByteArray home = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(tree.Path()));
    tree.Write(QStringLiteral(".xscreensaver"), "mode: one\nimageDirectory:\t~/Pictures\n");
    tree.Write(QStringLiteral("Pictures/2024/x.webp"), "x");

    imagesaver::settings::TSaverSetting listed;
    listed.PictureEntries = {{QStringLiteral("/mine.jpg"), {}, true}};
    UseXScreenSaverPicturesWhenNoneListed(listed);
    EXPECT_EQ(imagesaver::settings::WalkPicturesNow(listed.PictureEntries, test::ProgramPictureExtensions()), QStringList{"/mine.jpg"});

    imagesaver::settings::TSaverSetting empty;
    UseXScreenSaverPicturesWhenNoneListed(empty);
    EXPECT_EQ(imagesaver::settings::WalkPicturesNow(empty.PictureEntries, test::ProgramPictureExtensions()), QStringList{tree.Path(QStringLiteral("Pictures/2024/x.webp"))});
    qputenv("HOME", home);
}

// A share that stopped answering holds up nothing before the show: the
// paths given for one run and XScreenSaver's image folder are looked up by
// the walk on its own thread, and the check for mistyped paths stops
// waiting.
TEST(ShowOverrides, NothingBeforeTheShowWaitsForAStalledShare)
{
    TTempTree tree;
    const QByteArray home = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(tree.Path()));
    tree.Write(QStringLiteral(".xscreensaver"), "imageDirectory:\t/stalled-share/Pictures\n");
    {
        test::TStallingShare share("/stalled-share/");
        TShowOverrides overrides;
        overrides.Pictures = {QStringLiteral("/stalled-share/Photos")};
        overrides.Music = {QStringLiteral("/stalled-share/Music")};
        overrides.MusicSubFolders = true;
        EXPECT_EQ(MissingOneRunPathWithin(overrides, std::chrono::milliseconds(50)), std::nullopt);
        imagesaver::settings::TSaverSetting settings;
        ApplyShowOverrides(overrides, settings);
        imagesaver::settings::TSaverSetting none;
        UseXScreenSaverPicturesWhenNoneListed(none);
        EXPECT_FALSE(share.CreatorLooked());

        // The walk waits on its own thread and finishes once the share answers.
        const std::unique_ptr<imagesaver::settings::TPictureSource> walk =
            imagesaver::settings::StartPictureWalk(settings.PictureEntries + none.PictureEntries, test::ProgramPictureExtensions());
        EXPECT_TRUE(test_support::WaitUntil([&] { return share.Waiting() >= 2; }, test_support::kPatientMs));
        EXPECT_FALSE(walk->IsComplete());
        share.Release();
        EXPECT_TRUE(test_support::WaitUntil([&] { return walk->IsComplete(); }, test_support::kPatientMs));
        EXPECT_EQ(walk->Count(), 0);
    }
    // With a check that answers in time, a path that is missing is named.
    TShowOverrides typo;
    typo.Pictures = {tree.Path(QStringLiteral("Photoz"))};
    EXPECT_EQ(MissingOneRunPathWithin(typo, std::chrono::seconds(30)),
              QStringLiteral("--pictures %1: no such folder or file").arg(tree.Path(QStringLiteral("Photoz"))));
    qputenv("HOME", home);
}

// A path given for one run is refused exactly when the show would not find
// it: a folder typed in other letters, or with its final "/", is found, as
// the show finds it.
TEST(ShowOverrides, RefusedOnlyWhatTheShowCannotFind)
{
    TTempTree tree;
    tree.Write(QStringLiteral("Photos/a.jpg"), "x");
    const QString photos = tree.Path(QStringLiteral("Photos"));
    const std::pair<QString, bool> cases[] = {
        {photos, true},
        {photos + QLatin1Char('/'), true},
        {tree.Path(QStringLiteral("PHOTOS")), true},
        {photos + QStringLiteral("/A.JPG"), true},
        {tree.Path(QStringLiteral("Photoz")), false},
        {photos + QStringLiteral("/gone/"), false},
    };
    for (const auto& [typed, found] : cases) {
        SCOPED_TRACE(typed.toStdString());
        TShowOverrides overrides;
        overrides.Pictures = {typed};
        EXPECT_EQ(MissingOneRunPath(overrides).isEmpty(), found);
        imagesaver::settings::TSaverSetting settings;
        ApplyShowOverrides(overrides, settings);
        EXPECT_EQ(imagesaver::settings::WalkPicturesNow(settings.PictureEntries, test::ProgramPictureExtensions()).size(), found ? 1 : 0);
    }
}

}  // namespace imagesaver::startup
