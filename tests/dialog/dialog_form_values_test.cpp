// What the settings dialog shows of the record and copies back on OK, as
// plain values, without a window.
#include "dialog/form_values.h"
#include "settings/saver_settings.h"

#include <gtest/gtest.h>

namespace imagesaver::dialog {

TEST(FormValues, EveryEditedSettingGoesBothWaysAndNothingElseIsCopied)
{
    settings::TSaverSetting stored;
    stored.StetchImage = true;
    stored.RandomImage = false;
    stored.BackgroundColor = 0x123456;
    stored.ImageInterval = 42;
    stored.EffectSpeed = 5;
    stored.MusicList = {QStringLiteral("/music/a.mp3")};
    stored.PlayMusic = false;
    stored.Position = 2;
    stored.ForceHide = false;
    stored.MouseMove = true;
    stored.MousePress = false;
    stored.KeyboardPress = false;
    stored.ShowCursor = true;
    stored.OnlyEscKeyExit = true;
    stored.ScrName = QStringLiteral("Stored");

    const TFormValues values = FormValuesOf(stored);
    EXPECT_TRUE(values.MusicShown);
    EXPECT_TRUE(values.CaptionShown);
    EXPECT_TRUE(values.ShowCaption);

    settings::TSaverSetting saved;
    saved.ScrName = QStringLiteral("Kept");
    saved.LoopMusic = false;
    CopyFormValues(values, saved);
    EXPECT_EQ(saved.StetchImage, stored.StetchImage);
    EXPECT_EQ(saved.RandomImage, stored.RandomImage);
    EXPECT_EQ(saved.BackgroundColor, stored.BackgroundColor);
    EXPECT_EQ(saved.ImageInterval, stored.ImageInterval);
    EXPECT_EQ(saved.EffectSpeed, stored.EffectSpeed);
    EXPECT_EQ(saved.PlayMusic, stored.PlayMusic);
    EXPECT_EQ(saved.ForceHide, stored.ForceHide);
    EXPECT_EQ(saved.MouseMove, stored.MouseMove);
    EXPECT_EQ(saved.MousePress, stored.MousePress);
    EXPECT_EQ(saved.KeyboardPress, stored.KeyboardPress);
    EXPECT_EQ(saved.ShowCursor, stored.ShowCursor);
    EXPECT_EQ(saved.OnlyEscKeyExit, stored.OnlyEscKeyExit);
    // The lists, the caption's place and the texts are not the dialog's to
    // copy.
    EXPECT_TRUE(saved.MusicList.isEmpty());
    EXPECT_EQ(saved.Position, 0);
    EXPECT_EQ(saved.ScrName, QStringLiteral("Kept"));
    EXPECT_FALSE(saved.LoopMusic);
    EXPECT_EQ(FormValuesOf(saved).Interval, 42);
}

// A hidden music box keeps the stored choice; a hidden caption box saves as
// unchecked.
TEST(FormValues, HiddenBoxes)
{
    struct Case {
        bool MusicShown, PlayMusic, StoredPlayMusic, SavedPlayMusic;
        bool CaptionShown, ShowCaption, SavedForceHide;
    };
    const Case cases[] = {
        {true, true, false, true, true, true, false},
        {true, false, true, false, true, false, true},
        {false, false, true, true, false, true, true},
        {false, true, false, false, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "music shown " << c.MusicShown << " caption shown " << c.CaptionShown);
        TFormValues values;
        values.MusicShown = c.MusicShown;
        values.PlayMusic = c.PlayMusic;
        values.CaptionShown = c.CaptionShown;
        values.ShowCaption = c.ShowCaption;
        settings::TSaverSetting record;
        record.PlayMusic = c.StoredPlayMusic;
        record.ForceHide = !c.SavedForceHide;
        CopyFormValues(values, record);
        EXPECT_EQ(record.PlayMusic, c.SavedPlayMusic);
        EXPECT_EQ(record.ForceHide, c.SavedForceHide);
    }

    // Shown only for a saver that lists music, or places captions.
    settings::TSaverSetting bare;
    bare.Position = 0;
    EXPECT_FALSE(FormValuesOf(bare).MusicShown);
    EXPECT_FALSE(FormValuesOf(bare).CaptionShown);
}

TEST(FormHeading, WebsiteAndEmailLines)
{
    struct Case {
        const char* Website;
        const char* Email;
        const char* Shown;
        const char* Link;
        const char* AuthorLink;
        bool AuthorOnWebsiteLine;
    };
    const Case cases[] = {
        {"http://www.example.com/x", "", "www.example.com/x", "http://www.example.com/x", "", false},
        {"HtTp://Example.com", "", "Example.com", "HtTp://Example.com", "", false},
        {"https://example.com", "", "https://example.com", "https://example.com", "", false},
        {"http://example.com", "jane@example.com", "example.com", "http://example.com", "mailto:jane@example.com",
         false},
        {"", "jane@example.com", "jane@example.com", "mailto:jane@example.com", "", false},
        {"", "", "", "", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Website << " / " << c.Email);
        settings::TSaverSetting record;
        record.Author = QStringLiteral("Jane Example");
        record.Website = QString::fromLatin1(c.Website);
        record.ScrEmail = QString::fromLatin1(c.Email);
        const TFormHeading heading = FormHeadingOf(record);
        EXPECT_EQ(heading.Author, QStringLiteral("Jane Example"));
        EXPECT_EQ(heading.Website, QString::fromLatin1(c.Shown));
        EXPECT_EQ(heading.WebsiteLink, QString::fromLatin1(c.Link));
        EXPECT_EQ(heading.AuthorLink, QString::fromLatin1(c.AuthorLink));
        EXPECT_EQ(heading.AuthorOnWebsiteLine, c.AuthorOnWebsiteLine);
    }

    // Without its prefix, an address shows at most 100 characters; the link
    // keeps it whole.
    settings::TSaverSetting record;
    record.Website = QStringLiteral("http://example.com/") + QString(150, u'a');
    const TFormHeading heading = FormHeadingOf(record);
    EXPECT_EQ(heading.Website.size(), 100);
    EXPECT_EQ(heading.WebsiteLink, record.Website);

    record.HideNimbusText = true;
    EXPECT_FALSE(FormHeadingOf(record).CreditShown);
}

}  // namespace imagesaver::dialog

namespace imagesaver::dialog {

// Captions from the photos chosen for a saver that placed none of its own
// go at the foot of the screen and show; a saver whose user hid its captions
// keeps them hidden.
TEST(FormValues, ChosenPhotoCaptionsAreShownWhereTheSaverPlacedNone)
{
    settings::TSaverSetting record;  // Position 0: no captions
    TFormValues values = FormValuesOf(record);
    values.CaptionTemplate = QStringLiteral("{date}");
    values.CaptionSeconds = 4;
    CopyFormValues(values, record);
    EXPECT_EQ(record.CaptionTemplate, QStringLiteral("{date}"));
    EXPECT_EQ(record.CaptionSeconds, 4);
    EXPECT_EQ(record.Position, 3);
    EXPECT_FALSE(record.ForceHide);

    settings::TSaverSetting placed;
    placed.Position = 4;
    values = FormValuesOf(placed);
    values.ShowCaption = false;
    values.CaptionTemplate = QStringLiteral("{date}");
    CopyFormValues(values, placed);
    EXPECT_EQ(placed.Position, 4);
    EXPECT_TRUE(placed.ForceHide);

    settings::TSaverSetting untouched;  // the saver's own captions stay as they are
    CopyFormValues(FormValuesOf(untouched), untouched);
    EXPECT_EQ(untouched.Position, 0);
    EXPECT_TRUE(untouched.CaptionTemplate.isEmpty());
}

}  // namespace imagesaver::dialog

namespace imagesaver::dialog {

// A layout or crop limit the dialog cannot show (a garbled file) shows as
// the nearest it can, and OK writes what is shown.
TEST(FormValues, LayoutAndCropLimitShowWhatTheShowUses)
{
    settings::TSaverSetting record;
    record.Layout = 7;
    record.FillCrop = 99;
    TFormValues values = FormValuesOf(record);
    EXPECT_EQ(values.Layout, 0);
    EXPECT_EQ(values.FillCrop, 40);
    values.Layout = 2;
    CopyFormValues(values, record);
    EXPECT_EQ(record.Layout, 2);
    EXPECT_EQ(record.FillCrop, 40);
}

}  // namespace imagesaver::dialog
