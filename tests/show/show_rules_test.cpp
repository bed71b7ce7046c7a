/*
 * Unit tests for the show's pure rules: choosing a caption from a lookup or the file name, the
 * effect-speed table, drawing a transition style and its direction, interval arithmetic with its
 * clamps, and the texts for the closing message and for empty catalogues. The tests that draw
 * random values seed the shared generator first, so their draws repeat from run to run. All the
 * others call each function directly with fixed input and compare the result.
 */
#include "show/show_rules.h"

#include "platform/random.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <string>

namespace imagesaver::show {

namespace {

TEST(Caption, FromTheCaptionsSectionOrTheFileName)
{
    // Stands in for the captions section. It returns a caption when the name has an entry, matched
    // here without regard to case. It returns an empty string for an entry whose caption is blank,
    // and nullopt when there is no entry at all, which makes CaptionForPicture fall back to the
    // file name.
    const auto lookup = [](const QString& name) -> std::optional<QString> {
        if (name.compare("beach.jpg", Qt::CaseInsensitive) == 0)
            return QString("Sunset at the beach");
        if (name == "blank.jpg")
            return QString();
        return std::nullopt;
    };
    const TCaptionRule shown{false, 1, false};
    EXPECT_EQ(CaptionForPicture("/p/beach.jpg", shown, lookup), "Sunset at the beach");
    EXPECT_EQ(CaptionForPicture("/p/BEACH.JPG", shown, lookup), "Sunset at the beach");
    // An empty caption from the lookup is kept as it is; it is not replaced by the file name.
    EXPECT_EQ(CaptionForPicture("/p/blank.jpg", shown, lookup), "");
    EXPECT_EQ(CaptionForPicture("/p/tree.gif", shown, lookup), "tree");
    // The Linux file name itself, whatever characters it holds.
    EXPECT_EQ(CaptionForPicture("/p/Photos: 2020.jpg", shown, lookup), "Photos: 2020");
    // Only the last suffix is dropped, and a backslash is an ordinary character, so
    // "back\slash.v2.png" gives "back\slash.v2".
    EXPECT_EQ(CaptionForPicture("/p/back\\slash.v2.png", shown, lookup), "back\\slash.v2");

    // For each of these three rules the caption is empty, even though the lookup has one for
    // beach.jpg.
    for (const TCaptionRule& hidden : {TCaptionRule{true, 1, false}, TCaptionRule{false, 0, false},
                                       TCaptionRule{false, 3, true}})
        EXPECT_EQ(CaptionForPicture("/p/beach.jpg", hidden, lookup), "");
}

TEST(Speed, TableAndOutOfRangeValues)
{
    struct Case { int speed; int step; int delay; };
    // Speeds 1 to 5 each have an entry: the step falls from 10 to 1 while the delay rises from 1
    // to 30.
    for (const Case& c : {Case{1, 10, 1}, Case{2, 6, 20}, Case{3, 4, 30}, Case{4, 2, 30}, Case{5, 1, 30}}) {
        const auto speed = SpeedForEffect(c.speed);
        ASSERT_TRUE(speed) << c.speed;
        EXPECT_EQ(speed->Step, c.step) << c.speed;
        EXPECT_EQ(speed->Delay, c.delay) << c.speed;
    }
    // Values outside 1 to 5 give an empty result, not the nearest entry.
    for (int outside : {0, 6, -1, 1000})
        EXPECT_FALSE(SpeedForEffect(outside)) << outside;
}

TEST(TransitionStyle, DrawnOnlyFromTheEnabledSet)
{
    imagesaver::platform::SeedRandom(99);
    // An empty set gives 0, the cut.
    std::bitset<128> enabled;
    EXPECT_EQ(ChooseTransitionStyle(enabled), 0);
    enabled.set(0);  // style 0 alone is never drawn: still a cut, and no endless draw
    EXPECT_EQ(ChooseTransitionStyle(enabled), 0);
    enabled.reset();
    enabled.set(1);
    enabled.set(127);
    enabled.set(64);
    // With styles 1, 64 and 127 enabled, 300 draws under seed 99 must stay in that set and reach
    // all three of them, including both ends of the 128-bit set.
    bool seen[128] = {};
    for (int i = 0; i < 300; ++i) {
        const int style = ChooseTransitionStyle(enabled);
        ASSERT_TRUE(style == 1 || style == 64 || style == 127) << style;
        seen[style] = true;
    }
    EXPECT_TRUE(seen[1] && seen[64] && seen[127]);

    // Even with every bit set, 0 must never come out in 1000 draws.
    std::bitset<128> all;
    all.set();
    for (int i = 0; i < 1000; ++i)
        ASSERT_NE(ChooseTransitionStyle(all), 0);
}

TEST(TransitionStyle, ReversedAboutOneInThreeOnlyWhenAllowed)
{
    imagesaver::platform::SeedRandom(7);
    int reversed = 0;
    // Without permission there is never a value. With permission, 3000 draws under seed 7 must
    // give between 800 and 1200 true results, around the 1000 expected for one in three.
    for (int i = 0; i < 3000; ++i) {
        EXPECT_FALSE(ChooseReverse(false).has_value());
        reversed += ChooseReverse(true).value() ? 1 : 0;
    }
    EXPECT_GT(reversed, 800);
    EXPECT_LT(reversed, 1200);
}

TEST(Interval, SecondsNegativeAndHuge)
{
    // Seconds become milliseconds, so 3 gives 3000, and zero or negative input clamps to 0.
    EXPECT_EQ(StepIntervalMs(3), 3000);
    EXPECT_EQ(StepIntervalMs(0), 0);
    EXPECT_EQ(StepIntervalMs(-5), 0);
    EXPECT_GT(StepIntervalMs(2147483647), 0);  // no overflow into a negative interval
}

TEST(Interval, ASlowPictureIsSetAsideAfterThreePausesOrTheFloor)
{
    // The wait is three intervals in milliseconds, held at or above kSetAsideFloorMs. So 10 s
    // gives 3 × 10000 = 30000, while 1 s (3000 ms) and 0 fall to the floor.
    EXPECT_EQ(SetAsideAfterMs(1), kSetAsideFloorMs);
    EXPECT_EQ(SetAsideAfterMs(0), kSetAsideFloorMs);
    EXPECT_EQ(SetAsideAfterMs(10), 30000);
    EXPECT_GT(SetAsideAfterMs(2147483647), 0);
    // Each picture set aside in a row doubles the next one's wait, up to
    // eight times.
    EXPECT_EQ(SetAsideAfterMs(1, kSetAsideFloorMs, 1), 2 * kSetAsideFloorMs);
    // Two pictures set aside in a row double the wait twice, 30000 × 4 = 120000, and 50 in a row
    // still stop at the eighth multiple.
    EXPECT_EQ(SetAsideAfterMs(10, kSetAsideFloorMs, 2), 120000);
    EXPECT_EQ(SetAsideAfterMs(1, kSetAsideFloorMs, 50), 8 * kSetAsideFloorMs);
    EXPECT_GT(SetAsideAfterMs(2147483647, kSetAsideFloorMs, 3), 0);
}

}  // namespace

namespace {

TEST(ClosingMessage, DoubleDollarIsALineBreak)
{
    // Each "$$" becomes a newline, scanned from the left, so "$$$$" gives two breaks and a lone
    // trailing "$" is kept.
    EXPECT_EQ(ClosingMessageText("Thanks.$$Bye."), "Thanks.\nBye.");
    EXPECT_EQ(ClosingMessageText("a$$$$b$"), "a\n\nb$");
    EXPECT_EQ(ClosingMessageText(""), "");
}

TEST(NothingToShow, SaysWhatIsWrongAndHowToFixIt)
{
    // The count chooses between "none found" and "none of N can be shown". An empty last argument
    // swaps "run X" for a pointer to XScreenSaver's settings.
    EXPECT_EQ(NothingToShowText("Holidays", 0, "Holidays"), "No pictures found for Holidays: run Holidays to choose some");
    EXPECT_EQ(NothingToShowText("Holidays", 24, "~/savers/Holidays"),
              "None of the 24 pictures listed for Holidays can be shown: run ~/savers/Holidays to choose others");
    EXPECT_EQ(NothingToShowText("imagesaver", 0, ""),
              "No pictures found for imagesaver: choose a picture folder in XScreenSaver's settings");
    // Folders are joined with " or ", one picture takes the singular wording, and the settings
    // hint is added only when the last argument is true.
    EXPECT_EQ(OneRunNothingToShowText({"~/Photos/Empty Album"}, 0, false), "No pictures found in ~/Photos/Empty Album");
    EXPECT_EQ(OneRunNothingToShowText({"~/A", "/srv/b.jpg"}, 1, false), "The picture in ~/A or /srv/b.jpg cannot be shown");
    EXPECT_EQ(OneRunNothingToShowText({"~/A"}, 3, true),
              "None of the 3 pictures in ~/A can be shown: choose another picture folder in XScreenSaver's settings");

    // Every photo in an album folder of its own.
    EXPECT_EQ(PicturesOnlyBelowText({"~/Pictures"}, "imagesaver", "", {"~/Pictures"}, false),
              "No pictures found in ~/Pictures, but its sub-folders hold some: add --subfolders to show them");
    // The last argument chooses between the command-line flag and the settings tick box. With the
    // fourth list empty and a program named in the third argument, the text tells the user to run
    // that program instead.
    EXPECT_EQ(PicturesOnlyBelowText({"~/Pictures"}, "imagesaver", "", {"~/Pictures"}, true),
              "No pictures found in ~/Pictures, but its sub-folders hold some: tick \"Include its sub-folders\" in "
              "XScreenSaver's settings");
    EXPECT_EQ(PicturesOnlyBelowText({"~/Pictures"}, "imagesaver", "imagesaver", {}, false),
              "No pictures found for imagesaver, but the sub-folders of ~/Pictures hold some: run imagesaver and tick "
              "\"Include sub-folders\" for that folder");
}

}  // namespace

}  // namespace imagesaver::show
