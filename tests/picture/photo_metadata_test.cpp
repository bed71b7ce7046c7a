/*
 * Tests how raw photo metadata becomes what is shown for a photo. InterpretMetadata takes a table
 * of field values keyed by exiv2-style names, a file name and an optional file time, and returns a
 * taken date with its source, a title, a description, a camera, a place and a position.
 * ReadPhotoMetadata is run end to end on files tagged through exiv2 and on files made by external
 * encoders. It is also run on malformed files and a pipe, which must yield at most a date found in
 * the name. DateInFileName and JxlMetadataBlocks are checked on their own, and each table-driven
 * case streams its name into the failure message.
 */
#include "picture/photo_metadata.h"
#include "picture/photo_metadata_blocks.h"
#include "picture_encoders.h"

#include <QBuffer>
#include <QDateTime>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <sys/stat.h>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include "../support/tagged_photo.h"
#pragma GCC diagnostic pop

namespace imagesaver::picture {
namespace {

using TSource = TTakenDate::TSource;

// Builds an expected TTakenDate. A negative hour stands for a date with no time, which becomes a
// null QTime, as in Taken(2018, 7, 14, -1, 0, 0, ...).
TTakenDate Taken(int y, int mo, int d, int h, int mi, int s, std::optional<int> offset, TSource source)
{
    return TTakenDate{QDate(y, mo, d), h < 0 ? QTime() : QTime(h, mi, s), offset, source};
}

// One row of the date-precedence table: raw fields and a file name in, and the taken date
// InterpretMetadata must produce, or nullopt when nothing qualifies.
struct DateCase {
    const char* name;
    TMetadataFields fields;
    QString fileName;
    std::optional<TTakenDate> expected;
};

TEST(PhotoDateTaken, FollowsExifThenXmpThenIptcThenTheFileName)
{
    // Offsets are in seconds east of UTC. "+09:00" gives 9 * 3600 = 32400, and "-05:30" gives
    // -(18000 + 1800) = -19800. The Exif offset tag must be found both under its name and under
    // its bare hexadecimal tag number.
    const std::vector<DateCase> cases = {
        {"Exif with its offset", {{"Exif.Photo.DateTimeOriginal", "2018:07:14 15:30:12"},
                                  {"Exif.Photo.OffsetTimeOriginal", "+09:00"},
                                  {"Xmp.exif.DateTimeOriginal", "2001-01-01T00:00:00"}},
         "IMG_20100101_101010.jpg", Taken(2018, 7, 14, 15, 30, 12, 9 * 3600, TSource::Exif)},
        {"Exif offset under its bare tag number", {{"Exif.Photo.DateTimeOriginal", "2018:07:14 15:30:12"},
                                                   {"Exif.Photo.0x9011", "-05:30"}},
         "", Taken(2018, 7, 14, 15, 30, 12, -(5 * 3600 + 30 * 60), TSource::Exif)},
        {"Exif without offset takes XMP's for the same moment",
         {{"Exif.Photo.DateTimeOriginal", "2018:07:14 15:30:12"}, {"Xmp.exif.DateTimeOriginal", "2018-07-14T15:30:12+02:00"}},
         "", Taken(2018, 7, 14, 15, 30, 12, 7200, TSource::Exif)},
        {"Exif without offset keeps none when XMP differs",
         {{"Exif.Photo.DateTimeOriginal", "2018:07:14 15:30:12"}, {"Xmp.exif.DateTimeOriginal", "2018-07-14T15:31:00+02:00"}},
         "", Taken(2018, 7, 14, 15, 30, 12, std::nullopt, TSource::Exif)},
        {"a zero Exif date falls through to XMP",
         {{"Exif.Photo.DateTimeOriginal", "0000:00:00 00:00:00"}, {"Xmp.photoshop.DateCreated", "2018-07-14"}},
         "", Taken(2018, 7, 14, -1, 0, 0, std::nullopt, TSource::Xmp)},
        {"a blank Exif date and an absurd year fall through to IPTC",
         {{"Exif.Photo.DateTimeOriginal", "    :  :     :  :  "}, {"Exif.Photo.DateTimeDigitized", "2999:01:01 10:00:00"},
          {"Iptc.Application2.DateCreated", "2016-02-29"}, {"Iptc.Application2.TimeCreated", "08:15:00-04:00"}},
         "", Taken(2016, 2, 29, 8, 15, 0, -4 * 3600, TSource::Iptc)},
        {"a day that does not exist, and a time of 25 o'clock, are no dates",
         {{"Exif.Photo.DateTimeOriginal", "2018:02:30 10:00:00"}, {"Xmp.xmp.CreateDate", "2018-02-03T25:00:00"}},
         "2018-07-14 15.30.12.jpg", Taken(2018, 7, 14, 15, 30, 12, std::nullopt, TSource::FileName)},
        {"digitized when there is no original", {{"Exif.Photo.DateTimeDigitized", "2009:12:31 23:59:59"}},
         "", Taken(2009, 12, 31, 23, 59, 59, std::nullopt, TSource::Exif)},
        {"XMP with fractions and Z", {{"Xmp.xmp.CreateDate", "2020-05-06T07:08:09.123Z"}},
         "", Taken(2020, 5, 6, 7, 8, 9, 0, TSource::Xmp)},
        {"XMP with a year alone is not enough", {{"Xmp.photoshop.DateCreated", "2018"}}, "", std::nullopt},
        {"IPTC time without a day is nothing", {{"Iptc.Application2.TimeCreated", "08:15:00"}}, "", std::nullopt},
        {"an impossible offset is dropped, the time kept",
         {{"Exif.Photo.DateTimeOriginal", "2018:07:14 15:30:12"}, {"Exif.Photo.OffsetTimeOriginal", "+27:00"}},
         "", Taken(2018, 7, 14, 15, 30, 12, std::nullopt, TSource::Exif)},
    };
    // Only Taken is compared, so each row checks date, time, offset and source at once through
    // TTakenDate's equality.
    for (const DateCase& c : cases)
        EXPECT_EQ(InterpretMetadata(c.fields, c.fileName).Taken, c.expected) << c.name;
}

TEST(PhotoDateTaken, FileTimeOnlyWhenAskedAndLast)
{
    // A fixed local moment with no offset. If the file time is used, its date and time must come
    // through unchanged.
    const QDateTime fileTime(QDate(2015, 3, 4), QTime(5, 6, 7));
    // Without the third argument there is no file-time fallback, and "beach.jpg" carries no date,
    // so Taken stays empty.
    EXPECT_FALSE(InterpretMetadata({}, QStringLiteral("beach.jpg")).Taken);
    const std::optional<TTakenDate> taken = InterpretMetadata({}, QStringLiteral("beach.jpg"), fileTime).Taken;
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->Source, TSource::FileTime);
    EXPECT_EQ(taken->Date, QDate(2015, 3, 4));
    EXPECT_EQ(taken->Time, QTime(5, 6, 7));
    // A date in the file name outranks the file time even when both are available, so FileTime is
    // the last resort.
    EXPECT_EQ(InterpretMetadata({}, QStringLiteral("IMG_20180714_153012.jpg"), fileTime).Taken->Source,
              TSource::FileName);
}

TEST(PhotoDateTaken, DatesInFileNames)
{
    struct Case {
        const char* name;
        std::optional<TTakenDate> expected;
    };
    // Dates from names never carry an offset, and h defaults to -1, so a call with only a day
    // means a date without a time.
    const auto named = [](int y, int mo, int d, int h = -1, int mi = 0, int s = 0) {
        return Taken(y, mo, d, h, mi, s, std::nullopt, TSource::FileName);
    };
    // The PXL case has nine digits after the date, and only the first six give the time, 12:34:56.
    // Rejected rows cover a lone year-like number, a month of 13, digits glued to a longer number,
    // mixed separators and the year 3000.
    const std::vector<Case> cases = {
        {"IMG_20180714_153012.jpg", named(2018, 7, 14, 15, 30, 12)},
        {"PXL_20230101_123456789.jpg", named(2023, 1, 1, 12, 34, 56)},
        {"2018-07-14 15.30.12.jpg", named(2018, 7, 14, 15, 30, 12)},
        {"Screenshot_2018-07-14-15-30-12.png", named(2018, 7, 14, 15, 30, 12)},
        {"VID_20191231_235959.jpg", named(2019, 12, 31, 23, 59, 59)},
        {"IMG-20180714-WA0001.jpg", named(2018, 7, 14)},
        {"Photo 2018-07-14 at 15.30.12.jpg", named(2018, 7, 14, 15, 30, 12)},
        {"holiday_20180714.jpg", named(2018, 7, 14)},
        {"DSC_2012.jpg", std::nullopt},
        {"IMG_1234.JPG", std::nullopt},
        {"scan_20181345_101010.jpg", std::nullopt},  // month 13
        {"120180714.jpg", std::nullopt},             // part of a longer number
        {"2018-0714.jpg", std::nullopt},              // separators that do not match
        {"30000101_000000.jpg", std::nullopt},
    };
    // The name is passed through fromUtf8 so the same bytes reach DateInFileName as a real file
    // name would.
    for (const Case& c : cases)
        EXPECT_EQ(DateInFileName(QString::fromUtf8(c.name)), c.expected) << c.name;
}

TEST(PhotoTexts, PlaceholdersBrokenTextAndControlCharactersAreLeftOut)
{
    struct Case {
        const char* name;
        TMetadataFields fields;
        QString title;
        QString description;
    };
    // Encodes text as UTF-16 little-endian bytes with a two-byte zero terminator. These are the
    // bytes the XP tags and a little-endian UNICODE UserComment hold.
    const auto utf16le = [](const QString& text) {
        QByteArray bytes(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
        return bytes + QByteArray(2, '\0');
    };
    // 60 repetitions make 300 characters, long enough to force the cut checked in the last case.
    const QString longText = QString(QStringLiteral("word ")).repeated(60);
    // Byte arrays with embedded zeros are built with explicit sizes, because a plain C string
    // would stop at the first zero. The 8-byte charset prefix of UserComment is such a case: 8 +
    // 10 bytes give "Lake shore". The last case expects 39 × "word " plus "word" and an ellipsis,
    // which is 200 characters, cut before a blank rather than inside a word.
    const std::vector<Case> cases = {
        {"XMP title and description win", {{"Xmp.dc.title", "Temple gate"}, {"Iptc.Application2.ObjectName", "Other"},
                                          {"Xmp.dc.description", "Morning at Fushimi Inari"},
                                          {"Exif.Image.ImageDescription", "Not this"}},
         QStringLiteral("Temple gate"), QStringLiteral("Morning at Fushimi Inari")},
        {"camera placeholders", {{"Exif.Image.ImageDescription", "OLYMPUS DIGITAL CAMERA         "},
                                 {"Iptc.Application2.Caption", "SONY DSC"}, {"Xmp.dc.title", "<KENOX S630  / Samsung S630>"}},
         QString(), QString()},
        {"file-like and model-like texts", {{"Exif.Image.Make", "SAMSUNG"}, {"Exif.Image.Model", "SM-G991B"},
                                            {"Exif.Image.ImageDescription", "SAMSUNG"}, {"Xmp.dc.title", "DSC_0001.JPG"},
                                            {"Iptc.Application2.Caption", "KODAK Digital Still Camera"}},
         QString(), QString()},
        {"broken UTF-8 falls through to the next field", {{"Xmp.dc.description", "caf\xC3"},
                                                           {"Exif.Image.ImageDescription", "Caf\xC3\xA9 du Monde"}},
         QString(), QStringLiteral("Café du Monde")},
        {"control characters make a text unusable", {{"Exif.Image.ImageDescription", "abc\x1B[31mred"}}, QString(), QString()},
        {"blanks and line breaks run together", {{"Xmp.dc.title", "  Two\n\tlines  "}}, QStringLiteral("Two lines"), QString()},
        {"UserComment in ASCII", {{"Exif.Photo.UserComment", QByteArray("ASCII\0\0\0Lake shore", 18)}},
         QString(), QStringLiteral("Lake shore")},
        {"UserComment in UCS-2 of a little-endian file",
         {{"Exif.ByteOrder", "II"}, {"Exif.Photo.UserComment", QByteArray("UNICODE\0", 8) + utf16le(QStringLiteral("Kyōto"))}},
         QString(), QStringLiteral("Kyōto")},
        {"UserComment in JIS is not guessed at", {{"Exif.Photo.UserComment", QByteArray("JIS\0\0\0\0\0\x1B$B", 11)}},
         QString(), QString()},
        {"UserComment of blanks", {{"Exif.Photo.UserComment", QByteArray("ASCII\0\0\0      ", 14)}}, QString(), QString()},
        {"UTF-16 with an unpaired surrogate", {{"Exif.Image.XPTitle", QByteArray("a\0\x00\xD8", 4)}}, QString(), QString()},
        {"Windows' own title", {{"Exif.Image.XPTitle", utf16le(QStringLiteral("Grand-mère"))}},
         QStringLiteral("Grand-mère"), QString()},
        {"a description equal to the title is shown once", {{"Xmp.dc.title", "Dunes"}, {"Xmp.dc.description", "dunes"}},
         QStringLiteral("Dunes"), QString()},
        {"a very long text is cut at a word", {{"Xmp.dc.description", longText.toUtf8()}}, QString(),
         QString(QStringLiteral("word ")).repeated(39) + QStringLiteral("word") + QChar(0x2026)},
    };
    for (const Case& c : cases) {
        // An empty file name means no text can come from the name, so only the fields decide Title
        // and Description.
        const TPhotoMetadata metadata = InterpretMetadata(c.fields, QString());
        EXPECT_EQ(metadata.Title, c.title) << c.name;
        EXPECT_EQ(metadata.Description, c.description) << c.name;
    }
}

TEST(PhotoCameraAndPlace, CameraNamesItsMakeOnceAndXmpPlaceWins)
{
    struct Case {
        QByteArray make, model;
        QString expected;
    };
    // The model already starting with the make, or sharing its first word as NIKON does, keeps the
    // make from being repeated. Otherwise the two are joined with a blank. An empty side yields
    // the other, trimmed. In the last row, make, blank and model make 274 characters, so the text
    // is cut back to the whole word that fits, the 150-letter make, followed by an ellipsis.
    for (const Case& c : std::vector<Case>{{"Canon", "Canon EOS 5D Mark IV", QStringLiteral("Canon EOS 5D Mark IV")},
                                          {"NIKON CORPORATION", "NIKON D750", QStringLiteral("NIKON D750")},
                                          {"Apple", "iPhone 12", QStringLiteral("Apple iPhone 12")},
                                          {"", "DMC-GX80", QStringLiteral("DMC-GX80")},
                                          {"  FUJIFILM ", "", QStringLiteral("FUJIFILM")},
                                          // Each within the length a caption holds, the two together not.
                                          {QByteArray(150, 'M'), "X" + QByteArray(120, 'y') + " Z",
                                           QString(150, u'M') + QChar(0x2026)}}) {
        EXPECT_EQ(InterpretMetadata({{"Exif.Image.Make", c.make}, {"Exif.Image.Model", c.model}}, QString()).Camera,
                  c.expected);
    }
    // City comes from XMP ahead of IPTC's "Osaka", while State and Country, which XMP lacks here,
    // still come from IPTC. Each place field is chosen on its own.
    const TPhotoMetadata place = InterpretMetadata({{"Xmp.photoshop.City", "Kyoto"}, {"Iptc.Application2.City", "Osaka"},
                                                    {"Iptc.Application2.ProvinceState", "Kansai"},
                                                    {"Iptc.Application2.CountryName", "Japan"}},
                                                   QString());
    EXPECT_EQ(place.City, QStringLiteral("Kyoto"));
    EXPECT_EQ(place.State, QStringLiteral("Kansai"));
    EXPECT_EQ(place.Country, QStringLiteral("Japan"));
}

TEST(PhotoPosition, ExifAndXmpPositionsAndTheirFaults)
{
    struct Case {
        const char* name;
        TMetadataFields fields;
        std::optional<TGeoPosition> expected;
    };
    // Builds the four Exif GPS fields from rational triples of degrees, minutes and seconds, plus
    // their N/S and E/W references.
    const auto exif = [](const char* lat, const char* latRef, const char* lon, const char* lonRef) {
        return TMetadataFields{{"Exif.GPSInfo.GPSLatitude", lat}, {"Exif.GPSInfo.GPSLatitudeRef", latRef},
                               {"Exif.GPSInfo.GPSLongitude", lon}, {"Exif.GPSInfo.GPSLongitudeRef", lonRef}};
    };
    // An otherwise valid position marked with status "V" must count as no fix.
    TMetadataFields voided = exif("35/1 0/1 0/1", "N", "135/1 0/1 0/1", "E");
    voided.insert(QStringLiteral("Exif.GPSInfo.GPSStatus"), "V");
    // Worked values: 35 + 0/60 + 36.00/3600 = 35.01, and 135 + 45/60 = 135.75. S and W negate, so
    // 151 + 12/60 gives -151.2. The XMP form "35,0.6N" is degrees plus decimal minutes: 35 +
    // 0.6/60 = 35.01. A zero denominator, a missing reference, a latitude over 90 and the exact
    // point 0, 0 all give no position.
    const std::vector<Case> cases = {
        {"north east", exif("35/1 0/1 3600/100", "N", "135/1 45/1 0/1", "E"), TGeoPosition{35.01, 135.75}},
        {"south west", exif("33/1 52/1 0/1", "S", "151/1 12/1 0/1", "W"), TGeoPosition{-33 - 52 / 60.0, -151.2}},
        {"a zero denominator", exif("35/0 0/1 0/1", "N", "135/1 0/1 0/1", "E"), std::nullopt},
        {"a missing reference", exif("35/1 0/1 0/1", "", "135/1 0/1 0/1", "E"), std::nullopt},
        {"beyond the pole", exif("95/1 0/1 0/1", "N", "135/1 0/1 0/1", "E"), std::nullopt},
        {"no fix: 0, 0", exif("0/1 0/1 0/1", "N", "0/1 0/1 0/1", "E"), std::nullopt},
        {"no fix: status void", voided, std::nullopt},
        {"XMP degrees and minutes", {{"Xmp.exif.GPSLatitude", "35,0.6N"}, {"Xmp.exif.GPSLongitude", "135,45W"}},
         TGeoPosition{35.01, -135.75}},
        {"XMP without a reference", {{"Xmp.exif.GPSLatitude", "35,0.6"}, {"Xmp.exif.GPSLongitude", "135,45W"}},
         std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<TGeoPosition> position = InterpretMetadata(c.fields, QString()).Position;
        // Presence is checked with ASSERT so that the expected value is never dereferenced when it
        // is nullopt.
        ASSERT_EQ(position.has_value(), c.expected.has_value()) << c.name;
        if (position) {
            // The comparison is near rather than equal, because the minute and second fractions do
            // not sum exactly in binary floating point.
            EXPECT_NEAR(position->Latitude, c.expected->Latitude, 1e-9) << c.name;
            EXPECT_NEAR(position->Longitude, c.expected->Longitude, 1e-9) << c.name;
        }
    }
}

// A small photo with Exif, IPTC and XMP fields written by exiv2.
void WriteTaggedPhoto(const QString& path, const char* format)
{
    // A plain picture is saved first, so that exiv2 has a file of the right format to add fields
    // to.
    ASSERT_TRUE(SmoothPicture(64, 48).save(path, format));
    // The description is a camera placeholder, so it must read back as empty. The title uses
    // exiv2's lang-alt syntax and must read back as just "Torii at dawn". The XMP city must win
    // over the IPTC "Osaka" added below.
    const std::initializer_list<TPhotoField> fields = {
        {"Exif.Image.Make", "Canon"},
        {"Exif.Image.Model", "Canon EOS 80D"},
        {"Exif.Photo.DateTimeOriginal", "2018:07:14 15:30:12"},
        {"Exif.Image.ImageDescription", "OLYMPUS DIGITAL CAMERA"},
        {"Exif.GPSInfo.GPSLatitudeRef", "N"},
        {"Exif.GPSInfo.GPSLatitude", "35/1 0/1 3600/100"},
        {"Exif.GPSInfo.GPSLongitudeRef", "E"},
        {"Exif.GPSInfo.GPSLongitude", "135/1 45/1 0/1"},
        {"Xmp.dc.title", "lang=x-default Torii at dawn"},
        {"Xmp.photoshop.City", "Kyoto"},
    };
    ASSERT_TRUE(TagPhoto(path, fields));
    // WebP has no place for IPTC.
    if (QByteArray(format) != "webp") {
        ASSERT_TRUE(TagPhoto(path, {{"Iptc.Application2.City", "Osaka"}, {"Iptc.Application2.CountryName", "Japan"}}));
    }
}

// Holds the expectations shared by every format written by WriteTaggedPhoto. `name` is streamed
// into each message to show which format failed.
void ExpectTaggedPhoto(const TPhotoMetadata& metadata, const char* name)
{
    ASSERT_TRUE(metadata.Taken) << name;
    EXPECT_EQ(metadata.Taken->Date, QDate(2018, 7, 14)) << name;
    EXPECT_EQ(metadata.Taken->Time, QTime(15, 30, 12)) << name;
    EXPECT_EQ(metadata.Camera, QStringLiteral("Canon EOS 80D")) << name;
    EXPECT_EQ(metadata.Title, QStringLiteral("Torii at dawn")) << name;
    EXPECT_EQ(metadata.Description, QString()) << name;
    EXPECT_EQ(metadata.City, QStringLiteral("Kyoto")) << name;
    ASSERT_TRUE(metadata.Position) << name;
    EXPECT_NEAR(metadata.Position->Latitude, 35.01, 1e-9) << name;
    EXPECT_NEAR(metadata.Position->Longitude, 135.75, 1e-9) << name;
}

TEST(PhotoMetadataFiles, ReadsWhatExiv2WroteInEachFormat)
{
    QTemporaryDir dir;
    // Each format reuses the same file name stem in one temporary directory, distinguished by
    // extension.
    for (const char* format : {"jpg", "png", "tiff", "webp"}) {
        const QString path = dir.filePath(QStringLiteral("photo.") + QLatin1String(format));
        WriteTaggedPhoto(path, format);
        ExpectTaggedPhoto(ReadPhotoMetadata(path), format);
    }
}

TEST(PhotoMetadataFiles, HeifAvifAndJpegXlHandTheirBlocksToTheSameParser)
{
    QTemporaryDir dir;
    const QString jpeg = dir.filePath(QStringLiteral("source.jpg"));
    WriteTaggedPhoto(jpeg, "jpg");
    struct Tool {
        const char* program;
        const char* extension;
        QStringList arguments;
    };
    // The JPEG's path is the last fixed argument, and the output path is appended when the tool
    // runs. For heif-enc this places the output right after "-o".
    const std::vector<Tool> tools = {
        {"heif-enc", "heic", {QStringLiteral("-q"), QStringLiteral("50"), jpeg, QStringLiteral("-o")}},
        {"avifenc", "avif", {jpeg}},
        {"cjxl", "jxl", {jpeg}},
    };
    int tried = 0;
    for (const Tool& tool : tools) {
        // Encoders that are not installed are passed over, so the test depends only on the tools
        // present.
        if (QStandardPaths::findExecutable(QLatin1String(tool.program)).isEmpty())
            continue;
        const QString out = dir.filePath(QStringLiteral("photo.") + QLatin1String(tool.extension));
        ASSERT_TRUE(RunTool(QLatin1String(tool.program), tool.arguments + QStringList{out}));
        ++tried;
        const TPhotoMetadata metadata = ReadPhotoMetadata(out);
        // Only date, camera and position are checked, since the encoders may carry over only some
        // of the JPEG's blocks.
        ASSERT_TRUE(metadata.Taken) << tool.extension;
        EXPECT_EQ(metadata.Taken->Date, QDate(2018, 7, 14)) << tool.extension;
        EXPECT_EQ(metadata.Camera, QStringLiteral("Canon EOS 80D")) << tool.extension;
        EXPECT_TRUE(metadata.Position) << tool.extension;
    }
    // The test counts as skipped, not passed, when none of the three encoders could be run.
    if (tried == 0)
        GTEST_SKIP() << "no HEIF, AVIF or JPEG XL encoder installed";
}

TEST(PhotoMetadataFiles, HostileFilesGiveOnlyWhatTheNameSays)
{
    QTemporaryDir dir;
    // Writes the bytes under `name` in the temporary directory and returns the full path, so the
    // file name itself can carry a date.
    const auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    };
    // A TIFF whose first IFD points at itself as its next IFD and as its Exif IFD.
    QByteArray loop("II*\0\x08\0\0\0", 8);
    loop += QByteArray("\x01\0", 2);
    loop += QByteArray("\x69\x87\x04\0\x01\0\0\0\x08\0\0\0", 12);
    loop += QByteArray("\x08\0\0\0", 4);
    const QByteArray app1 = QByteArray("Exif\0\0", 6) + loop;
    QByteArray jpegLoop("\xFF\xD8\xFF\xE1", 4);
    // A JPEG segment length is big-endian and counts its own two bytes, hence the +2.
    jpegLoop += char((app1.size() + 2) >> 8);
    jpegLoop += char((app1.size() + 2) & 0xFF);
    jpegLoop += app1 + QByteArray("\xFF\xD9", 2);
    // An APP1 segment longer than the file.
    const QByteArray jpegShort = QByteArray("\xFF\xD8\xFF\xE1\xFF\xF0", 6) + QByteArray("Exif\0\0II*\0", 10);

    // The looping TIFF is tried both inside a JPEG and as a bare .tif. Only the JPEG's name holds
    // a date, which must still be found. The .heic file has a valid-looking brand box followed by
    // 100 bytes of 0xFF.
    const std::vector<std::pair<QString, QByteArray>> files = {
        {QStringLiteral("IMG_20180714_153012.jpg"), jpegLoop},
        {QStringLiteral("loop.tif"), loop},
        {QStringLiteral("short.jpg"), jpegShort},
        {QStringLiteral("empty.png"), QByteArray()},
        {QStringLiteral("noise.heic"), QByteArray("\0\0\0\x18" "ftypheic\0\0\0\0mif1heic", 24) + QByteArray(100, '\xFF')},
    };
    for (const auto& [name, bytes] : files) {
        const TPhotoMetadata metadata = ReadPhotoMetadata(write(name, bytes));
        // None of these files may yield a camera, a title or a position, whatever their bytes
        // claim.
        EXPECT_TRUE(metadata.Camera.isEmpty() && metadata.Title.isEmpty() && !metadata.Position) << name.toStdString();
        if (name.startsWith(u"IMG_"))
            EXPECT_EQ(metadata.Taken->Source, TSource::FileName);
        else
            EXPECT_FALSE(metadata.Taken) << name.toStdString();
    }
    // A pipe named like a photo is not opened: opening it would wait for a writer.
    const QString fifo = dir.filePath(QStringLiteral("pipe.jpg"));
    // mode 0600 limits the pipe to the current user. The ASSERT stops the test if the pipe could
    // not be made.
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // The result must equal a default-constructed value: no field is filled at all.
    EXPECT_EQ(ReadPhotoMetadata(fifo), TPhotoMetadata());
}

TEST(PhotoMetadataBlocks, JpegXlBoxesAreWalkedWithoutTrustingTheirSizes)
{
    // Builds a box with a big-endian 32-bit size and a 4-byte type. A negative statedSize writes
    // the true size, which is the content plus the 8 header bytes. Any other value is written as
    // given, to test sizes that lie.
    const auto box = [](const QByteArray& type, const QByteArray& content, qint64 statedSize = -1) {
        QByteArray header(4, '\0');
        qToBigEndian<quint32>(quint32(statedSize < 0 ? content.size() + 8 : statedSize), header.data());
        return header + type + content;
    };
    const QByteArray signature("\0\0\0\x0CJXL \r\n\x87\n", 12);
    const QByteArray exif = QByteArray("\0\0\0\0", 4) + QByteArray("MM\0*\0\0\0\x08", 8);
    struct Case {
        const char* name;
        QByteArray file;
        QByteArray exif, xmp;
    };
    // The expected Exif is the box content exactly as stored, leading four bytes included. A size
    // of 0 means the last box runs to the end of the file. A size of 1 << 30 exceeds the file, and
    // a size of 4 is shorter than the 8-byte header. Either must end the walk with nothing found,
    // not even boxes after it. A bare codestream has no container, so it has no boxes to walk.
    const std::vector<Case> cases = {
        {"Exif and XML boxes around the codestream",
         signature + box("ftyp", "jxl \0\0\0\0jxl ") + box("Exif", exif) + box("jxlc", QByteArray(50, 'x')) +
             box("xml ", "<x:xmpmeta/>"),
         exif, "<x:xmpmeta/>"},
        {"a last box of size 0 runs to the end", signature + box("jxlc", "abc") + box("xml ", "<x/>", 0), {}, "<x/>"},
        {"a box claiming more than the file stops the walk", signature + box("Exif", exif, 1 << 30), {}, {}},
        {"a box smaller than its header stops the walk", signature + box("Exif", exif, 4) + box("xml ", "<x/>"), {}, {}},
        {"a damaged brotli box is left out", signature + box("brob", "Exif....") , {}, {}},
        {"a bare codestream has no boxes", QByteArray("\xFF\x0A", 2) + QByteArray(40, 'x'), {}, {}},
    };
    for (const Case& c : cases) {
        // QBuffer needs a non-const QByteArray it can point at, so the case's bytes are copied,
        // and the copy must outlive the buffer.
        QByteArray bytes = c.file;
        QBuffer buffer(&bytes);
        ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
        const TMetadataBlocks blocks = JxlMetadataBlocks(buffer);
        EXPECT_EQ(blocks.Exif, c.exif) << c.name;
        EXPECT_EQ(blocks.Xmp, c.xmp) << c.name;
    }
}

}  // namespace
}  // namespace imagesaver::picture
