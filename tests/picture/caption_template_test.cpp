/*
 * Checks how captions are built. `RenderCaptionTemplate` fills a template's fields from a
 * `TCaptionValues` and drops any empty field together with the text that joins it to the rest.
 * `CaptionValuesOf` builds those values from photo metadata, the file path, a nearby place, a
 * locale and today's date. `CaptionTemplateFromOption` turns option words into templates, and
 * `CaptionTemplateNeedsMetadata` tells whether a template reads anything beyond the path.
 */
#include "picture/caption_template.h"

#include <gtest/gtest.h>

namespace imagesaver::picture {
namespace {

// Gives every field a non-empty value, so each case clears only the fields it names and the
// expected text shows which separators leave with them.
TCaptionValues Values()
{
    TCaptionValues values;
    values.Date = QStringLiteral("Saturday 14 July 2018");
    values.Time = QStringLiteral("15:30");
    values.Place = QStringLiteral("Kyoto, Japan");
    values.Camera = QStringLiteral("Canon EOS 80D");
    values.Title = QStringLiteral("Torii");
    values.Folder = QStringLiteral("Japan 2018");
    values.File = QStringLiteral("IMG_0001");
    values.YearsAgo = QStringLiteral("8 years ago");
    return values;
}

TEST(CaptionTemplate, MissingFieldsDropOutWithTheirSeparators)
{
    struct Case {
        const char* name;
        QString captionTemplate;
        // Pointers to members, cleared through `.*` below, so one table can name any set of
        // missing fields.
        std::vector<QString TCaptionValues::*> missing;
        QString expected;
    };
    using V = TCaptionValues;
    const QString datePlace = DatePlaceCaptionTemplate();
    // The expected strings show where text goes when a field is empty. With the date missing from
    // `{title} — {date}, {place}`, the ` — ` before it goes and the `, ` after it stays. A missing
    // first field takes its following separator along. Brackets go only with the field they
    // enclose.
    const std::vector<Case> cases = {
        {"all there", datePlace, {}, QStringLiteral("Saturday 14 July 2018 \u00B7 Kyoto, Japan")},
        {"no place", datePlace, {&V::Place}, QStringLiteral("Saturday 14 July 2018")},
        {"no date", datePlace, {&V::Date}, QStringLiteral("Kyoto, Japan")},
        {"neither: no caption, not a lone dot", datePlace, {&V::Date, &V::Place}, QString()},
        {"middle one missing", QStringLiteral("{title} \u2014 {date}, {place}"), {&V::Date},
         QStringLiteral("Torii, Kyoto, Japan")},
        {"brackets go with their field", QStringLiteral("{date} ({years-ago})"), {&V::YearsAgo},
         QStringLiteral("Saturday 14 July 2018")},
        {"brackets stay with a field shown", QStringLiteral("{date} ({years-ago})"), {},
         QStringLiteral("Saturday 14 July 2018 (8 years ago)")},
        {"leading and trailing text with a field shown", QStringLiteral("Taken {date} in {place}."), {&V::Place},
         QStringLiteral("Taken Saturday 14 July 2018.")},
        {"every field", QStringLiteral("{date} {time} {place} {camera} {title} {folder} {file} {years-ago}"), {},
         QStringLiteral("Saturday 14 July 2018 15:30 Kyoto, Japan Canon EOS 80D Torii Japan 2018 IMG_0001 8 years ago")},
        {"field names in any case and with blanks", QStringLiteral("{ Camera }"), {}, QStringLiteral("Canon EOS 80D")},
        {"unknown fields and stray braces are text", QStringLiteral("{colour} {file} }{"), {},
         QStringLiteral("{colour} IMG_0001 }{")},
        {"no fields at all", QStringLiteral("My photos"), {}, QStringLiteral("My photos")},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, so fields cleared in one case stay filled in the next.
        TCaptionValues values = Values();
        for (QString TCaptionValues::*field : c.missing)
            (values.*field).clear();
        EXPECT_EQ(RenderCaptionTemplate(c.captionTemplate, values), c.expected) << c.name;
    }
}

TEST(CaptionTemplate, ValuesComeFromTheMetadataInTheUsersLocale)
{
    TPhotoMetadata metadata;
    // The offset is in seconds: 9 * 3600 = 32400, nine hours east of UTC.
    metadata.Taken = TTakenDate{QDate(2018, 7, 14), QTime(15, 30, 12), 9 * 3600, TTakenDate::TSource::Exif};
    metadata.Camera = QStringLiteral("Canon EOS 80D");
    metadata.Description = QStringLiteral("Morning walk");
    const QString path = QStringLiteral("/photos/Japan 2018/IMG_0001.JPG");
    // The day before the photo's eighth anniversary, so years-ago counts only seven whole years.
    const QDate today(2026, 7, 13);

    struct Case {
        QLocale locale;
        QString date;
    };
    // The same date comes out in each locale's own order and words, so the date format follows the
    // locale rather than a fixed pattern.
    for (const Case& c : {Case{QLocale(QLocale::English, QLocale::UnitedKingdom), QStringLiteral("Saturday, 14 July 2018")},
                          Case{QLocale(QLocale::German, QLocale::Germany), QStringLiteral("Samstag, 14. Juli 2018")},
                          Case{QLocale(QLocale::English, QLocale::UnitedStates), QStringLiteral("Saturday, July 14, 2018")}}) {
        const TCaptionValues values = CaptionValuesOf(metadata, path, QStringLiteral("Kyoto, Japan"), c.locale, today);
        EXPECT_EQ(values.Date, c.date);
        // The time is compared with the locale's own short format, so the test holds whatever that
        // format is.
        EXPECT_EQ(values.Time, c.locale.toString(QTime(15, 30), QLocale::ShortFormat));
    }
    const TCaptionValues values =
        CaptionValuesOf(metadata, path, QStringLiteral("Kyoto, Japan"), QLocale(QLocale::English), today);
    EXPECT_EQ(values.YearsAgo, QStringLiteral("7 years ago"));  // 8 only from the 14th
    EXPECT_EQ(values.Title, QStringLiteral("Morning walk"));      // the description stands in
    EXPECT_EQ(values.Folder, QStringLiteral("Japan 2018"));
    EXPECT_EQ(values.File, QStringLiteral("IMG_0001"));
    EXPECT_EQ(values.Place, QStringLiteral("Kyoto, Japan"));

    // The photo's own place wins over the nearest one; a state stands in for a missing city.
    metadata.State = QStringLiteral("Hokkaido");
    metadata.Country = QStringLiteral("Japan");
    // The nearby place passed in loses to the photo's own state and country.
    EXPECT_EQ(CaptionValuesOf(metadata, path, QStringLiteral("Sapporo, Japan"), QLocale(), today).Place,
              QStringLiteral("Hokkaido, Japan"));
    // Within its first year a photo has no "years ago"; without a date nothing of it shows.
    EXPECT_EQ(CaptionValuesOf(metadata, path, QString(), QLocale(), QDate(2019, 7, 13)).YearsAgo, QString());
    // One day apart: the day before the first anniversary gives no text, and the anniversary
    // itself gives the singular form.
    EXPECT_EQ(CaptionValuesOf(metadata, path, QString(), QLocale(), QDate(2019, 7, 14)).YearsAgo,
              QStringLiteral("1 year ago"));
    // Default metadata has no taken date, so every field that depends on the date stays empty.
    const TCaptionValues undated = CaptionValuesOf(TPhotoMetadata(), path, QString(), QLocale(), today);
    EXPECT_TRUE(undated.Date.isEmpty() && undated.Time.isEmpty() && undated.YearsAgo.isEmpty());
}

TEST(CaptionTemplate, OptionWordsNameTheChoices)
{
    EXPECT_EQ(CaptionTemplateFromOption(QStringLiteral("date")), DateCaptionTemplate());
    // Option words match whatever their case.
    EXPECT_EQ(CaptionTemplateFromOption(QStringLiteral("Date-And-Place")), DatePlaceCaptionTemplate());
    EXPECT_EQ(CaptionTemplateFromOption(QStringLiteral("none")), QString());
    // Text that is not an option word comes back as a template, unchanged.
    EXPECT_EQ(CaptionTemplateFromOption(QStringLiteral("{file} ({camera})")), QStringLiteral("{file} ({camera})"));
    EXPECT_TRUE(CaptionTemplateNeedsMetadata(QStringLiteral("{file} {Date}")));
    // Folder and file come from the path alone, so a template using only those needs no metadata
    // read.
    EXPECT_FALSE(CaptionTemplateNeedsMetadata(QStringLiteral("{folder}: {file}")));
}

}  // namespace
}  // namespace imagesaver::picture
