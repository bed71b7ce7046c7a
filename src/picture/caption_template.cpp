/*
 * Turns a caption template with brace fields such as {date} or {place} into a photo's caption.
 * CaptionValuesOf fills each field's value from the photo's metadata, its path and today's date.
 * Pieces splits the template into alternating literal and field pieces, and RenderCaptionTemplate
 * drops empty fields together with their brackets and the separator before them. PhotoCaption
 * joins these steps and asks the shared gazetteer for a nearby name only when the metadata names
 * no place, gives a position, and the template uses {place}.
 */
#include "picture/caption_template.h"

#include "picture/gazetteer.h"

#include <QDir>
#include <QFileInfo>

#include <vector>

namespace imagesaver::picture {

namespace {

struct TPiece {
    bool IsField = false;
    QString Text;  // literal text, or the field's value
};

// Splits a template into literal text and fields (their values looked up).
std::vector<TPiece> Pieces(const QString& captionTemplate, const TCaptionValues& values)
{
    // Names are matched after trimming and lowercasing, so "{ Date }" counts as date; any other
    // name stays literal text.
    const std::pair<QLatin1String, const QString*> fields[] = {
        {QLatin1String("date"), &values.Date},       {QLatin1String("time"), &values.Time},
        {QLatin1String("place"), &values.Place},     {QLatin1String("camera"), &values.Camera},
        {QLatin1String("title"), &values.Title},     {QLatin1String("folder"), &values.Folder},
        {QLatin1String("file"), &values.File},       {QLatin1String("years-ago"), &values.YearsAgo},
    };
    // Starts with an empty literal so the result always alternates literal, field, literal; a
    // template without fields yields exactly one piece.
    std::vector<TPiece> pieces{TPiece{}};
    qsizetype at = 0;
    while (at < captionTemplate.size()) {
        const qsizetype open = captionTemplate.indexOf(u'{', at);
        const qsizetype close = open < 0 ? -1 : captionTemplate.indexOf(u'}', open);
        const QString* value = nullptr;
        // True only when a '{' was found and a '}' follows it; with no '{', both are -1, and with
        // no '}' after it, close is -1.
        if (close > open) {
            const QString name = captionTemplate.mid(open + 1, close - open - 1).trimmed().toLower();
            for (const auto& [fieldName, fieldValue] : fields)
                if (name == fieldName)
                    value = fieldValue;
        }
        // Only the brace is consumed, so scanning resumes right after it: in "{x}{date}" the text
        // "{x}" stays literal and {date} is still found.
        if (!value) {
            // Not a field: the text up to and including this brace is literal.
            const qsizetype end = open < 0 ? captionTemplate.size() : open + 1;
            pieces.back().Text += captionTemplate.mid(at, end - at);
            at = end;
            continue;
        }
        pieces.back().Text += captionTemplate.mid(at, open - at);
        // The field's value may be empty; the empty literal pushed next keeps the alternation for
        // the following text.
        pieces.push_back(TPiece{true, *value});
        pieces.push_back(TPiece{});
        at = close + 1;
    }
    return pieces;  // literal, field, literal, ..., field, literal
}

// Returns the partner of an opening bracket or quote, or a null QChar when the character opens
// none; a straight double quote closes itself.
QChar ClosingBracket(QChar opening)
{
    switch (opening.unicode()) {
    case u'(': return u')';
    case u'[': return u']';
    case u'\u00AB': return u'\u00BB';  // « »
    case u'\u201C': return u'\u201D';  // “ ”
    case u'"': return u'"';
    default: return QChar();
    }
}

}  // namespace

QString DateCaptionTemplate()
{
    return QStringLiteral("{date}");
}

QString DatePlaceCaptionTemplate()
{
    return QStringLiteral("{date} \u00B7 {place}");
}

// Surrounding spaces and case are ignored for the option words; blank or "none" gives no template,
// and any other text is used as the template itself, untrimmed.
QString CaptionTemplateFromOption(const QString& typed)
{
    const QString word = typed.trimmed().toLower();
    if (word.isEmpty() || word == QLatin1String("none"))
        return QString();
    if (word == QLatin1String("date"))
        return DateCaptionTemplate();
    if (word == QLatin1String("date-and-place") || word == QLatin1String("date-place"))
        return DatePlaceCaptionTemplate();
    return typed;
}

// City wins over state; the country is added unless it equals that part ignoring case, so "Paris"
// with "France" gives "Paris, France" and "Monaco" with "monaco" gives "Monaco".
QString PlaceOfPhoto(const TPhotoMetadata& metadata)
{
    QStringList parts;
    if (!metadata.City.isEmpty())
        parts << metadata.City;
    else if (!metadata.State.isEmpty())
        parts << metadata.State;
    if (!metadata.Country.isEmpty() && !parts.contains(metadata.Country, Qt::CaseInsensitive))
        parts << metadata.Country;
    return parts.join(QStringLiteral(", "));
}

TCaptionValues CaptionValuesOf(const TPhotoMetadata& metadata, const QString& path, const QString& nearbyPlace,
                               const QLocale& locale, const QDate& today)
{
    TCaptionValues values;
    const QFileInfo file(path);
    values.File = file.completeBaseName();
    values.Folder = file.dir().dirName();
    // A path with no folder part gives "." as its folder name, which counts as no folder.
    if (values.Folder == QLatin1String("."))
        values.Folder.clear();
    if (metadata.Taken) {
        values.Date = locale.toString(metadata.Taken->Date, QLocale::LongFormat);
        if (metadata.Taken->Time.isValid())
            values.Time = locale.toString(metadata.Taken->Time, QLocale::ShortFormat);
        const QDate taken = metadata.Taken->Date;
        // Counts whole years: ten calendar years later but one day before the anniversary gives
        // 10, then 9; zero or fewer years (including a future date) leave YearsAgo empty.
        int years = today.year() - taken.year();
        if (today.month() < taken.month() || (today.month() == taken.month() && today.day() < taken.day()))
            --years;
        if (years == 1)
            values.YearsAgo = QStringLiteral("1 year ago");
        else if (years > 1)
            values.YearsAgo = QStringLiteral("%1 years ago").arg(years);
    }
    values.Place = PlaceOfPhoto(metadata);
    if (values.Place.isEmpty())
        values.Place = nearbyPlace;
    values.Camera = metadata.Camera;
    values.Title = metadata.Title.isEmpty() ? metadata.Description : metadata.Title;
    return values;
}

QString RenderCaptionTemplate(const QString& captionTemplate, const TCaptionValues& values)
{
    std::vector<TPiece> pieces = Pieces(captionTemplate, values);
    // Brackets right around a field belong to it: "({years-ago})" leaves no
    // "()" behind when the field is missing.
    for (std::size_t i = 1; i + 1 < pieces.size(); i += 2) {
        QString& before = pieces[i - 1].Text;
        QString& after = pieces[i + 1].Text;
        if (before.isEmpty() || after.isEmpty())
            continue;
        const QChar closing = ClosingBracket(before.back());
        if (closing.isNull() || after.front() != closing)
            continue;
        if (!pieces[i].Text.isEmpty())
            pieces[i].Text = before.back() + pieces[i].Text + closing;
        before.chop(1);
        after.remove(0, 1);
    }
    QString caption;
    bool anyShown = false;
    // An empty field is skipped along with the literal before it, so "{date} · {place}" without a
    // date shows just the place, preceded by the template's opening text.
    for (std::size_t i = 1; i + 1 < pieces.size(); i += 2) {
        if (pieces[i].Text.isEmpty())
            continue;
        // The separator before a shown field is the literal right before it;
        // before the first one shown stands the template's own beginning.
        caption += anyShown ? pieces[i - 1].Text : pieces.front().Text;
        caption += pieces[i].Text;
        anyShown = true;
    }
    if (pieces.size() == 1)
        return pieces.front().Text.simplified();  // no fields: the text as it stands
    // Every field is empty, so the literal text alone is not shown either.
    if (!anyShown)
        return QString();
    caption += pieces.back().Text;
    return caption.simplified();
}

bool CaptionTemplateNeedsMetadata(const QString& captionTemplate)
{
    // Only the opening brace and name are checked, so "{dateX}" also counts; {folder} and {file}
    // need no metadata.
    for (const char* field : {"{date", "{time", "{place", "{camera", "{title", "{years-ago"})
        if (captionTemplate.contains(QLatin1String(field), Qt::CaseInsensitive))
            return true;
    return false;
}

bool CaptionTemplateNeedsPlace(const QString& captionTemplate)
{
    return captionTemplate.contains(QLatin1String("{place"), Qt::CaseInsensitive);
}

QString PhotoCaption(const QString& captionTemplate, const TPhotoMetadata& metadata, const QString& path,
                     const QLocale& locale, const QDate& today)
{
    QString nearby;
    // The gazetteer is consulted only when its answer would be used.
    if (metadata.Position && PlaceOfPhoto(metadata).isEmpty() && CaptionTemplateNeedsPlace(captionTemplate))
        nearby = TGazetteer::Shared().NearestName(*metadata.Position);
    return RenderCaptionTemplate(captionTemplate, CaptionValuesOf(metadata, path, nearby, locale, today));
}

}  // namespace imagesaver::picture
