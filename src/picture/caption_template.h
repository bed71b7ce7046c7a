#pragma once
#include <QDate>
#include <QLocale>
#include <QString>

#include <optional>

#include "picture/photo_metadata.h"

namespace imagesaver::picture {

// Captions made from a template of fields, filled from what a photo says
// about itself: "{date} · {place}" shows "Saturday, 14 July 2018 · Kyoto,
// Japan". The fields:
//   {date}       the day taken, in the locale's long form
//   {time}       the time taken, in the locale's short form
//   {place}      where: the photo's own city, state and country, else the
//                populated place nearest its position
//   {camera}     make and model
//   {title}      the photo's title, else its description
//   {folder}     the name of the folder holding the file
//   {file}       the file's name without its extension
//   {years-ago}  "8 years ago" (nothing within the first year)
// A field a photo does not have drops out with the separator before it (or,
// for the first field shown, the one after it), and brackets around a
// field go with it; a caption none of whose fields are there is empty. Any
// other text in braces is shown as written.

// The templates the choices "Date" and "Date and place" stand for.
QString DateCaptionTemplate();
QString DatePlaceCaptionTemplate();

// The template a --caption argument names: "date", "date-and-place" or a
// template of its own; "none" (or an empty argument) gives an empty one, the
// saver's own captions.
QString CaptionTemplateFromOption(const QString& typed);

struct TCaptionValues {
    QString Date, Time, Place, Camera, Title, Folder, File, YearsAgo;
};

// The place as a caption shows it: "City, Country" (the state when there
// is no city); empty when the photo names none.
QString PlaceOfPhoto(const TPhotoMetadata& metadata);

// The fields of the photo at `path`. `nearbyPlace` names the place nearest
// the photo's position (the gazetteer's answer), used when the photo names
// none itself. Dates in `locale`; {years-ago} counts to `today`.
TCaptionValues CaptionValuesOf(const TPhotoMetadata& metadata, const QString& path, const QString& nearbyPlace,
                               const QLocale& locale, const QDate& today);

QString RenderCaptionTemplate(const QString& captionTemplate, const TCaptionValues& values);

// Whether the template names any field read from the photo's metadata (all
// but {folder} and {file}): without one the file need not be read for it.
bool CaptionTemplateNeedsMetadata(const QString& captionTemplate);
// Whether it names {place}, which may need the gazetteer.
bool CaptionTemplateNeedsPlace(const QString& captionTemplate);

// The caption of the photo at `path` (named so), whose metadata is `metadata`:
// the place nearest its position comes from the gazetteer when the template
// asks for a place the photo does not name itself.
QString PhotoCaption(const QString& captionTemplate, const TPhotoMetadata& metadata, const QString& path,
                     const QLocale& locale, const QDate& today);

}  // namespace imagesaver::picture
