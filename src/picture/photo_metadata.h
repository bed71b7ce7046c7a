#pragma once
#include <QByteArray>
#include <QDate>
#include <QHash>
#include <QString>
#include <QTime>

#include <atomic>
#include <optional>

namespace imagesaver::picture {

// What a photo says about itself: when and where it was taken, with which
// camera, and what its owner called it. Every field is either absent or
// clean text a caption can show as it stands: damaged, implausible or
// placeholder values (a camera's "OLYMPUS DIGITAL CAMERA", a date of
// 0000:00:00, broken UTF-8) are left out, never shown.

// When a photo was taken, as the clock where it was taken showed it.
struct TTakenDate {
    enum class TSource { Exif, Xmp, Iptc, FileName, FileTime };
    QDate Date;
    QTime Time;  // invalid when only the day is known
    // Seconds east of UTC, when the photo records its offset.
    std::optional<int> OffsetSeconds;
    TSource Source = TSource::Exif;
    bool operator==(const TTakenDate&) const = default;
};

struct TGeoPosition {
    double Latitude = 0;   // degrees, north positive, -90..90
    double Longitude = 0;  // degrees, east positive, -180..180
    bool operator==(const TGeoPosition&) const = default;
};

struct TPhotoMetadata {
    std::optional<TTakenDate> Taken;
    std::optional<TGeoPosition> Position;
    QString Camera;       // make and model, the make not repeated
    QString Title;
    QString Description;
    QString City;         // where the photo's owner says it was taken
    QString State;
    QString Country;
    bool operator==(const TPhotoMetadata&) const = default;
};

// The raw metadata fields a photo holds, by exiv2's key ("Exif.Photo.
// DateTimeOriginal", "Xmp.dc.title", "Iptc.Application2.City"), each value as
// its bytes (text as stored, numbers and rationals as exiv2 writes them:
// "41/1 24/1 3050/100"). Language alternatives hold their default language.
// Only the keys the rules below read are kept, each cut to a few kilobytes.
using TMetadataFields = QHash<QString, QByteArray>;

// The rules that turn raw fields and the file's name into TPhotoMetadata.
// Date taken: Exif DateTimeOriginal (then DateTimeDigitized) with the offset
// the photo records for it, then XMP's capture dates, then IPTC's, then a
// date in the file's name as phones and cameras write it
// (IMG_20180714_153012.jpg, PXL_20230101_..., 2018-07-14 15.30.12.jpg), then,
// when `fileTime` is valid (the user asked for it), the file's modification
// time. Title: XMP dc:title, then IPTC ObjectName; description: XMP
// dc:description, then IPTC Caption-Abstract, then Exif ImageDescription,
// then Exif UserComment. Place: XMP photoshop:City/State/Country (or IPTC
// Core's), then IPTC's.
TPhotoMetadata InterpretMetadata(const TMetadataFields& fields, const QString& fileName,
                                 const QDateTime& fileTime = QDateTime());

// A date in a file's name as cameras and phones write it; none when the name
// holds no plausible one.
std::optional<TTakenDate> DateInFileName(const QString& fileName);

// Reads the metadata of the picture file at `path` through exiv2 (JPEG, TIFF,
// PNG, WebP, camera RAW, ...), or, for HEIF, AVIF and JPEG XL files, by
// handing the Exif and XMP blocks of their containers to the same parsers.
// Never throws, never waits for more than the file's own reads: a file that
// cannot be read gives only what its name says. `fileTimeFallback` lets the
// file's modification time stand in for a date taken.
TPhotoMetadata ReadPhotoMetadata(const QString& path, bool fileTimeFallback = false);

// The raw fields of a file (see ReadPhotoMetadata), and of an Exif block (a
// TIFF structure, with or without the "Exif\0\0" or 4-byte offset some
// containers put before it) and an XMP packet. Never throw.
TMetadataFields ReadMetadataFields(const QString& path);
TMetadataFields MetadataFieldsFromBlocks(const QByteArray& exif, const QByteArray& xmp);

}  // namespace imagesaver::picture
