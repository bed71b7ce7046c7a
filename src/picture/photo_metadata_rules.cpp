/*
 * Turns the raw field map of a picture into what a caption shows: when and where the picture was
 * taken, the camera, a title, a description and place names. InterpretMetadata calls DateTaken,
 * Position and Camera. It then calls FirstText for each text, passing the camera string so that
 * IsPlaceholder can reject a make or model used as a title. Each value takes the first usable
 * source in a fixed order, with Exif, XMP and IPTC ahead of the file's name and time. Texts pass
 * through Utf8Text or Utf16Text and then CleanText, which return empty for anything not cleanly
 * readable, so the next source is tried.
 */
#include "picture/photo_metadata.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTimeZone>

#include <cmath>

namespace imagesaver::picture {

namespace {

// The longest title or description a caption takes; longer texts are cut at
// a word with an ellipsis.
constexpr qsizetype kLongestText = 200;

// Photography began in 1826; a camera whose clock was never set says 1970 or
// 2000, which are plausible and kept. A year more than one ahead is a broken
// clock or a broken field.
bool PlausibleDate(const QDate& date)
{
    // The upper bound comes from today's date on each call, so it moves with the clock.
    return date.isValid() && date.year() >= 1826 && date.year() <= QDate::currentDate().year() + 1;
}

int Number(QStringView text, bool* ok)
{
    return text.toInt(ok, 10);
}

// "+09:00", "-0530", "Z"; seconds east of UTC, within the offsets clocks use.
std::optional<int> ParseOffset(QStringView text)
{
    // "-0530" gives 5 h 30 min, which is -19800 s, and "+09:00" gives 32400 s. Text the pattern
    // does not match, hours over 14 or minutes over 59 give no value. The caller then keeps the
    // date without an offset.
    text = text.trimmed();
    if (text == u"Z")
        return 0;
    static const QRegularExpression pattern(QStringLiteral("^([+-])(\\d\\d):?(\\d\\d)$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    bool ok = false;
    const int hours = Number(match.capturedView(2), &ok), minutes = Number(match.capturedView(3), &ok);
    if (hours > 14 || minutes > 59)
        return std::nullopt;
    const int seconds = hours * 3600 + minutes * 60;
    return match.capturedView(1) == u"-" ? -seconds : seconds;
}

// Exif "2018:07:14 15:30:12" and XMP/ISO "2018-07-14T15:30:12.25+02:00"; the
// day alone is enough. Any offset after the time is returned in `offset`.
std::optional<TTakenDate> ParseDateTime(QStringView text, TTakenDate::TSource source)
{
    // Groups 1–3 are the day, 4–5 the hour and minute, 6 the optional seconds (any fraction is
    // dropped), and 7 the offset. "2018-07-14T15:30:12.25+02:00" gives 2018-07-14, 15:30:12 and
    // 7200 s. "2018:07:14" alone gives the day with an invalid Time.
    static const QRegularExpression pattern(QStringLiteral(
        "^\\s*(\\d{4})[:-](\\d\\d)[:-](\\d\\d)(?:[T ](\\d\\d):(\\d\\d)(?::(\\d\\d)(?:[.,]\\d+)?)?\\s*(Z|[+-]\\d\\d:?\\d\\d)?)?\\s*$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    bool ok = false;
    TTakenDate taken;
    taken.Source = source;
    taken.Date = QDate(Number(match.capturedView(1), &ok), Number(match.capturedView(2), &ok),
                       Number(match.capturedView(3), &ok));
    // An implausible day rejects the whole field, so the caller moves on to its next source.
    if (!PlausibleDate(taken.Date))
        return std::nullopt;
    if (match.hasCaptured(4)) {
        const int seconds = match.hasCaptured(6) ? Number(match.capturedView(6), &ok) : 0;
        taken.Time = QTime(Number(match.capturedView(4), &ok), Number(match.capturedView(5), &ok), seconds);
        if (!taken.Time.isValid())
            return std::nullopt;  // 25:61 is a broken field, not a date without a time
        if (match.hasCaptured(7))
            taken.OffsetSeconds = ParseOffset(match.capturedView(7));
    }
    return taken;
}

QString Latin(const TMetadataFields& fields, const char* key)
{
    // A missing key gives an empty string. Latin-1 accepts every byte, and the date patterns then
    // reject anything that is not ASCII digits.
    return QString::fromLatin1(fields.value(QLatin1String(key))).trimmed();
}

std::optional<TTakenDate> ExifDate(const TMetadataFields& fields, const char* dateKey, const char* offsetKey,
                                   const char* offsetTagKey)
{
    std::optional<TTakenDate> taken = ParseDateTime(Latin(fields, dateKey), TTakenDate::TSource::Exif);
    // The offset fields are read only when there is a time and the date text carried no offset of
    // its own. offsetTagKey is tried only when offsetKey's value is empty.
    if (taken && taken->Time.isValid() && !taken->OffsetSeconds) {
        QString offset = Latin(fields, offsetKey);
        if (offset.isEmpty())
            offset = Latin(fields, offsetTagKey);
        taken->OffsetSeconds = ParseOffset(offset);
    }
    return taken;
}

std::optional<TTakenDate> IptcDate(const TMetadataFields& fields)
{
    // IPTC keeps the day and the time (with its offset) apart.
    std::optional<TTakenDate> taken =
        ParseDateTime(Latin(fields, "Iptc.Application2.DateCreated"), TTakenDate::TSource::Iptc);
    if (!taken)
        return std::nullopt;
    // The day already went through ParseDateTime, so it needs ':' or '-' separators. Both
    // "153012+0200" and "15:30:12+02:00" match here. An unmatched or invalid time leaves the day
    // with no time.
    static const QRegularExpression time(QStringLiteral("^(\\d\\d):?(\\d\\d):?(\\d\\d)\\s*(Z|[+-]\\d\\d:?\\d\\d)?$"));
    const QRegularExpressionMatch match = time.match(Latin(fields, "Iptc.Application2.TimeCreated"));
    if (match.hasMatch()) {
        bool ok = false;
        const QTime at(Number(match.capturedView(1), &ok), Number(match.capturedView(2), &ok),
                       Number(match.capturedView(3), &ok));
        if (at.isValid()) {
            taken->Time = at;
            if (match.hasCaptured(4))
                taken->OffsetSeconds = ParseOffset(match.capturedView(4));
        }
    }
    return taken;
}

std::optional<TTakenDate> DateTaken(const TMetadataFields& fields, const QString& fileName, const QDateTime& fileTime)
{
    // The order is Exif original, Image original, then digitized. Each later source is tried only
    // when the earlier ones gave no plausible date.
    std::optional<TTakenDate> taken =
        ExifDate(fields, "Exif.Photo.DateTimeOriginal", "Exif.Photo.OffsetTimeOriginal", "Exif.Photo.0x9011");
    if (!taken)
        taken = ExifDate(fields, "Exif.Image.DateTimeOriginal", "Exif.Photo.OffsetTimeOriginal", "Exif.Photo.0x9011");
    if (!taken)
        taken = ExifDate(fields, "Exif.Photo.DateTimeDigitized", "Exif.Photo.OffsetTimeDigitized", "Exif.Photo.0x9012");
    // XMP writes its offset with the time; an Exif date of the same moment
    // without an offset takes the one XMP gives.
    std::optional<TTakenDate> xmp;
    // Only the first key that parses is kept; later keys are not consulted even if that one lacks
    // an offset.
    for (const char* key : {"Xmp.exif.DateTimeOriginal", "Xmp.photoshop.DateCreated", "Xmp.xmp.CreateDate",
                            "Xmp.exif.DateTimeDigitized"}) {
        xmp = ParseDateTime(QString::fromUtf8(fields.value(QLatin1String(key))), TTakenDate::TSource::Xmp);
        if (xmp)
            break;
    }
    if (taken) {
        // The offset is borrowed only when both day and time are equal. Exif "2018:07:14 15:30:12"
        // with XMP "2018-07-14T15:30:12+02:00" yields the Exif date with 7200 s.
        if (!taken->OffsetSeconds && xmp && xmp->OffsetSeconds && xmp->Date == taken->Date && xmp->Time == taken->Time)
            taken->OffsetSeconds = xmp->OffsetSeconds;
        return taken;
    }
    if (xmp)
        return xmp;
    if (std::optional<TTakenDate> iptc = IptcDate(fields))
        return iptc;
    if (std::optional<TTakenDate> named = DateInFileName(fileName))
        return named;
    // The file time faces the same year range as every other date.
    if (fileTime.isValid() && PlausibleDate(fileTime.date())) {
        // The time is converted to local time with milliseconds dropped, and its UTC offset
        // becomes the date's offset.
        const QDateTime local = fileTime.toLocalTime();
        return TTakenDate{local.date(), QTime(local.time().hour(), local.time().minute(), local.time().second()),
                          local.offsetFromUtc(), TTakenDate::TSource::FileTime};
    }
    return std::nullopt;
}

// "41/1 24/1 3050/100" as degrees; none when a part is missing or divides by 0.
std::optional<double> ExifDegrees(const QByteArray& value)
{
    const QList<QByteArray> parts = value.simplified().split(' ');
    if (parts.size() != 3)
        return std::nullopt;
    double result = 0, scale = 1;
    for (const QByteArray& part : parts) {
        const QList<QByteArray> fraction = part.split('/');
        // Each part must be exactly one fraction, so "41" or "1/2/3" rejects the whole value.
        bool okNumerator = false, okDenominator = fraction.size() == 2;
        const double numerator = fraction[0].toDouble(&okNumerator);
        const double denominator = okDenominator ? fraction[1].toDouble(&okDenominator) : 1;
        if (!okNumerator || !okDenominator || denominator == 0 || numerator < 0 || !std::isfinite(numerator))
            return std::nullopt;
        // The parts are divided by 1, 60 and 3600. "41/1 24/1 3050/100" gives 41 + 0.4 + 30.5/3600
        // ≈ 41.40847.
        result += numerator / denominator / scale;
        scale *= 60;
    }
    return result;
}

// XMP's "41,24.508N" or "41,24,30N".
std::optional<double> XmpDegrees(const QByteArray& value, char positive, char negative)
{
    const QByteArray text = value.trimmed().toUpper();
    if (text.size() < 2)
        return std::nullopt;
    const char ref = text.back();
    if (ref != positive && ref != negative)
        return std::nullopt;
    // "41,24.508N" gives 41 + 24.508/60 ≈ 41.40847. "41,24,30S" gives about -41.40833.
    const QList<QByteArray> parts = text.chopped(1).split(',');
    // Degrees alone, as in "41N", are refused.
    if (parts.size() < 2 || parts.size() > 3)
        return std::nullopt;
    double result = 0, scale = 1;
    for (const QByteArray& part : parts) {
        bool ok = false;
        const double number = part.toDouble(&ok);
        if (!ok || number < 0 || !std::isfinite(number))
            return std::nullopt;
        result += number / scale;
        scale *= 60;
    }
    return ref == negative ? -result : result;
}

std::optional<TGeoPosition> Position(const TMetadataFields& fields)
{
    std::optional<double> latitude, longitude;
    // A receiver without a fix says so in GPSStatus ("V", void).
    if (fields.value(QStringLiteral("Exif.GPSInfo.GPSStatus")).trimmed().toUpper() != "V") {
        const QByteArray latRef = fields.value(QStringLiteral("Exif.GPSInfo.GPSLatitudeRef")).trimmed().toUpper();
        const QByteArray lonRef = fields.value(QStringLiteral("Exif.GPSInfo.GPSLongitudeRef")).trimmed().toUpper();
        latitude = ExifDegrees(fields.value(QStringLiteral("Exif.GPSInfo.GPSLatitude")));
        longitude = ExifDegrees(fields.value(QStringLiteral("Exif.GPSInfo.GPSLongitude")));
        // An unknown or missing reference for either axis drops the latitude. That sends both
        // coordinates to the XMP fallback below.
        if ((latRef != "N" && latRef != "S") || (lonRef != "E" && lonRef != "W"))
            latitude.reset();
        if (latitude && latRef == "S")
            *latitude = -*latitude;
        if (longitude && lonRef == "W")
            *longitude = -*longitude;
    }
    // Both coordinates are replaced together, so a position never mixes an Exif latitude with an
    // XMP longitude.
    if (!latitude || !longitude) {
        latitude = XmpDegrees(fields.value(QStringLiteral("Xmp.exif.GPSLatitude")), 'N', 'S');
        longitude = XmpDegrees(fields.value(QStringLiteral("Xmp.exif.GPSLongitude")), 'E', 'W');
    }
    if (!latitude || !longitude || std::abs(*latitude) > 90 || std::abs(*longitude) > 180)
        return std::nullopt;
    // 0°, 0° is in the Gulf of Guinea, and what a receiver without a fix writes.
    if (*latitude == 0 && *longitude == 0)
        return std::nullopt;
    return TGeoPosition{*latitude, *longitude};
}

// A text longer than a caption can hold, cut at a word where one ends late
// enough, and marked as cut.
QString Shortened(const QString& text)
{
    if (text.size() <= kLongestText)
        return text;
    // The search starts at index 199, so the kept part plus the ellipsis fits in 200 characters. A
    // 250-character text whose last such space is at 180 keeps 180 characters. If that space is
    // before index 100, the text is cut mid-word at 199.
    qsizetype cut = text.lastIndexOf(u' ', kLongestText - 1);
    if (cut < kLongestText / 2)
        cut = kLongestText - 1;
    // Stepping back one character keeps a surrogate pair whole.
    if (text.at(cut - 1).isHighSurrogate())
        --cut;
    return text.left(cut).trimmed() + QChar(0x2026);
}

// Valid UTF-8 without control characters, blanks run together and the ends
// trimmed; empty when the bytes are not such text.
QString CleanText(const QString& decoded)
{
    QString text;
    text.reserve(decoded.size());
    for (qsizetype i = 0; i < decoded.size(); ++i) {
        const QChar c = decoded.at(i);
        // A surrogate must be half of a pair (broken UTF-16 leaves one alone).
        if (c.isHighSurrogate() && (i + 1 == decoded.size() || !decoded.at(i + 1).isLowSurrogate()))
            return QString();
        if (c.isLowSurrogate() && (i == 0 || !decoded.at(i - 1).isHighSurrogate()))
            return QString();
        // Line breaks become spaces; simplified() below then merges runs of blanks, so a caption
        // stays on one line.
        if (c == u'\t' || c == u'\n' || c == u'\r')
            text += u' ';
        else if (c.category() == QChar::Other_Control || c == QChar::ReplacementCharacter ||
                 c.category() == QChar::Other_NotAssigned || c.category() == QChar::Other_PrivateUse)
            return QString();
        else
            text += c;
    }
    text = Shortened(text.simplified());
    // A text with no letter or digit, such as "---", counts as empty.
    bool letterOrDigit = false;
    for (const QChar c : text)
        letterOrDigit = letterOrDigit || c.isLetterOrNumber();
    return letterOrDigit ? text : QString();
}

QString Utf8Text(QByteArray bytes)
{
    // Trailing NULs and spaces, the padding of fixed-size fields, are removed first.
    while (!bytes.isEmpty() && (bytes.back() == '\0' || bytes.back() == ' '))
        bytes.chop(1);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = decoder.decode(bytes);
    // Malformed UTF-8 gives an empty result rather than replacement characters.
    if (decoder.hasError())
        return QString();
    return CleanText(decoded);
}

QString Utf16Text(QByteArray bytes, bool bigEndian)
{
    // An odd trailing byte is dropped. A byte-order mark overrides the bigEndian argument, and
    // trailing zero pairs are removed.
    if (bytes.size() % 2)
        bytes.chop(1);
    if (bytes.startsWith("\xFF\xFE")) {
        bigEndian = false;
        bytes.remove(0, 2);
    } else if (bytes.startsWith("\xFE\xFF")) {
        bigEndian = true;
        bytes.remove(0, 2);
    }
    while (bytes.size() >= 2 && bytes.at(bytes.size() - 1) == '\0' && bytes.at(bytes.size() - 2) == '\0')
        bytes.chop(2);
    QStringDecoder decoder(bigEndian ? QStringDecoder::Utf16BE : QStringDecoder::Utf16LE,
                           QStringDecoder::Flag::Stateless);
    const QString decoded = decoder.decode(bytes);
    if (decoder.hasError())
        return QString();
    return CleanText(decoded);
}

// Exif UserComment: an 8-byte character code, then the text.
QString UserComment(const QByteArray& value, bool bigEndian)
{
    if (value.size() <= 8)
        return QString();
    const QByteArray code = value.left(8), text = value.mid(8);
    // An all-zero code is read like ASCII. Since Utf8Text decodes UTF-8, non-ASCII UTF-8 bytes
    // under either code are also accepted.
    if (code.startsWith("ASCII") || code == QByteArray(8, '\0'))
        return Utf8Text(text);
    // The caller passes the Exif block's byte order for the UTF-16 text.
    if (code.startsWith("UNICODE"))
        return Utf16Text(text, bigEndian);
    return QString();  // JIS and unknown codes
}

// Texts cameras write by themselves, which say nothing about the picture.
bool IsPlaceholder(const QString& text, const QString& camera)
{
    // The whole text must match, ignoring case. "IMG_1234", "dsc-0042.jpg", "Untitled" and
    // "created with anything" all match.
    static const QRegularExpression pattern(
        QStringLiteral("^(?:"
                       "(?:[\\w-]+\\s+)*digital\\s+(?:still\\s+)?camera"  // OLYMPUS DIGITAL CAMERA, KODAK Digital Still Camera
                       "|[\\w-]+\\s+dsc|dsc|dcim|default|image|picture|photo|untitled|no\\s+title|title|description"
                       "|caption|exif_jpeg_picture|exif\\s+jpeg|jpeg|camera|easyshare|hdr|panorama|screenshot"
                       "|lead\\s+technologies.*|created\\s+with\\s+.*|edited\\s+with\\s+.*|processed\\s+with\\s+.*"
                       "|<.*>"  // <KENOX S630  / Samsung S630>
                       "|(?:img|dsc|dscn|dscf|_dsc|pict|pxl|mvimg|dji|gopr|sam|p)[_-]?\\d+(?:\\.\\w{3,4})?"  // a file's own name
                       ")$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    if (pattern.match(text).hasMatch())
        return true;
    // With camera "Acme Z5", the texts "acme z5", "Acme" and "Z5" are each placeholders.
    if (camera.isEmpty())
        return false;
    // The make or model alone ("SAMSUNG", "Canon EOS 5D").
    return camera.compare(text, Qt::CaseInsensitive) == 0 ||
           camera.split(u' ').contains(text, Qt::CaseInsensitive);
}

QString Camera(const TMetadataFields& fields)
{
    QString make = Utf8Text(fields.value(QStringLiteral("Exif.Image.Make")));
    QString model = Utf8Text(fields.value(QStringLiteral("Exif.Image.Model")));
    // XMP values are used only when both Exif values are empty, so an Exif make is never paired
    // with an XMP model.
    if (make.isEmpty() && model.isEmpty()) {
        make = Utf8Text(fields.value(QStringLiteral("Xmp.tiff.Make")));
        model = Utf8Text(fields.value(QStringLiteral("Xmp.tiff.Model")));
    }
    if (model.isEmpty())
        return make;
    if (make.isEmpty())
        return model;
    // "Canon" + "Canon EOS 5D", "NIKON CORPORATION" + "NIKON D750": the
    // model names the make already.
    const QString makeWord = make.section(u' ', 0, 0);
    // Only the make's first word is compared. "Acme Corporation" with "ACME Z5" gives "ACME Z5",
    // while "Acme" with "Z5" gives "Acme Z5".
    if (model.startsWith(makeWord, Qt::CaseInsensitive))
        return model;
    // Each is within the limit; the two together need not be.
    return Shortened(make + u' ' + model);
}

QString FirstText(const TMetadataFields& fields, std::initializer_list<const char*> keys, const QString& camera)
{
    // Returns the first text that survives cleaning and is not a placeholder. An empty camera
    // leaves only the pattern check.
    for (const char* key : keys) {
        const QString text = Utf8Text(fields.value(QLatin1String(key)));
        if (!text.isEmpty() && !IsPlaceholder(text, camera))
            return text;
    }
    return QString();
}

}  // namespace

std::optional<TTakenDate> DateInFileName(const QString& fileName)
{
    // IMG_20180714_153012.jpg, PXL_20230101_123456789.jpg, 2018-07-14 15.30.12.jpg,
    // Screenshot_2018-07-14-15-30-12.png, IMG-20180714-WA0001.jpg (the day only).
    static const QRegularExpression pattern(QStringLiteral(
        "(?<!\\d)((?:18|19|20)\\d\\d)([-_.]?)(0[1-9]|1[0-2])\\2(0[1-9]|[12]\\d|3[01])"
        "(?:(?:[ _T-]+|\\s*at\\s*)?([01]\\d|2[0-3])[-_.:h]?([0-5]\\d)[-_.:m]?([0-5]\\d)(?:\\d{1,3})?)?(?!\\d)"));
    // The \2 backreference needs the same separator in both places, so "2018-0714" is not read.
    // The lookarounds stop a match inside a longer number. In "PXL_20230101_123456789" the time is
    // 12:34:56 and "789" is absorbed. In "IMG-20180714-WA0001" no time follows, so only the day is
    // kept.
    const QRegularExpressionMatch match = pattern.match(fileName);
    if (!match.hasMatch())
        return std::nullopt;
    bool ok = false;
    TTakenDate taken;
    taken.Source = TTakenDate::TSource::FileName;
    taken.Date = QDate(Number(match.capturedView(1), &ok), Number(match.capturedView(3), &ok),
                       Number(match.capturedView(4), &ok));
    // "20180230" matches the pattern but is no valid date, so it gives no value.
    if (!PlausibleDate(taken.Date))
        return std::nullopt;
    // The pattern's digit ranges keep hour, minute and second valid.
    if (match.hasCaptured(5))
        taken.Time = QTime(Number(match.capturedView(5), &ok), Number(match.capturedView(6), &ok),
                           Number(match.capturedView(7), &ok));
    return taken;
}

TPhotoMetadata InterpretMetadata(const TMetadataFields& fields, const QString& fileName, const QDateTime& fileTime)
{
    TPhotoMetadata metadata;
    metadata.Taken = DateTaken(fields, fileName, fileTime);
    metadata.Position = Position(fields);
    metadata.Camera = Camera(fields);
    const QString& camera = metadata.Camera;
    // "MM" marks a big-endian Exif block, as the exiv2 reader writes it. Any other value or none
    // is read as little-endian.
    const bool bigEndian = fields.value(QStringLiteral("Exif.ByteOrder")) == "MM";

    metadata.Title = FirstText(fields, {"Xmp.dc.title", "Iptc.Application2.ObjectName"}, camera);
    // XPTitle is tried only after both XMP and IPTC titles fail. It is read as little-endian
    // UTF-16 unless a byte-order mark says otherwise.
    if (metadata.Title.isEmpty()) {
        const QString windows = Utf16Text(fields.value(QStringLiteral("Exif.Image.XPTitle")), false);
        if (!IsPlaceholder(windows, camera))
            metadata.Title = windows;
    }
    metadata.Description = FirstText(fields, {"Xmp.dc.description", "Iptc.Application2.Caption",
                                              "Exif.Image.ImageDescription"}, camera);
    // UserComment, then XPComment, each only while no description has been found.
    for (const QString& text : {UserComment(fields.value(QStringLiteral("Exif.Photo.UserComment")), bigEndian),
                                Utf16Text(fields.value(QStringLiteral("Exif.Image.XPComment")), false)}) {
        if (metadata.Description.isEmpty() && !text.isEmpty() && !IsPlaceholder(text, camera))
            metadata.Description = text;
    }
    // A description equal to the title, ignoring case, is dropped; when both are empty there is
    // nothing to drop.
    if (metadata.Description.compare(metadata.Title, Qt::CaseInsensitive) == 0)
        metadata.Description.clear();

    // Place names pass an empty camera, so only the placeholder pattern can reject them.
    metadata.City = FirstText(fields, {"Xmp.photoshop.City", "Iptc.Application2.City"}, QString());
    metadata.State = FirstText(fields, {"Xmp.photoshop.State", "Iptc.Application2.ProvinceState"}, QString());
    metadata.Country = FirstText(fields, {"Xmp.photoshop.Country", "Xmp.iptc.CountryName",
                                          "Iptc.Application2.CountryName"}, QString());
    return metadata;
}

}  // namespace imagesaver::picture
