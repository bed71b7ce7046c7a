#pragma once
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

namespace imagesaver::picture {

// What the date index keeps of one photo: the file's size and modification
// time as it was read (a file whose size or time differs now is read
// again), and when and where the photo was taken as far as it says.
struct TIndexedPhoto {
    std::int64_t Size = 0;
    std::int64_t ModifiedNs = 0;  // nanoseconds since the epoch
    std::int32_t TakenDay = 0;    // Julian day number (QDate::toJulianDay); 0: unknown
    float Latitude = std::numeric_limits<float>::quiet_NaN();   // NaN: unknown
    float Longitude = std::numeric_limits<float>::quiet_NaN();
    bool HasPosition() const { return !std::isnan(Latitude) && !std::isnan(Longitude); }
    bool SameFile(const TIndexedPhoto& other) const { return Size == other.Size && ModifiedNs == other.ModifiedNs; }
};

// The photos by path.
using TDateIndexEntries = QHash<QString, TIndexedPhoto>;

// The cache file's bytes: a magic word and version, the entries, and an MD5
// of all that at the end, so a file cut short, garbled, or written by
// something else is known for what it is.
// `more`, when given, adds its entries (paths that `entries` lacks).
QByteArray EncodeDateIndex(const TDateIndexEntries& entries, const TDateIndexEntries* more = nullptr);
// The entries of such bytes; none when they are not a whole, intact index
// of this version (then the index is built anew). `why` says what was wrong.
std::optional<TDateIndexEntries> DecodeDateIndex(const QByteArray& bytes, QString* why = nullptr);

// Where the index of a library is kept: one file per library (the folders
// and files a saver lists, in `library`), in the user's cache folder
// (platform/background_thread.h), never beside the photos.
QString DateIndexPath(const QString& cacheFolder, const QStringList& library);

// Reads resp. writes an index file. Reading refuses what is not a regular
// file or is larger than any index could be. Writing makes the folder,
// writes a temporary file and renames it over the old one, so a full disk or
// a writer beside this one never leaves a half-written index; false, with
// the reason in `error`, when it could not.
std::optional<TDateIndexEntries> LoadDateIndex(const QString& path, QString* why = nullptr);
bool SaveDateIndex(const QString& path, const TDateIndexEntries& entries, QString* error = nullptr,
                   const TDateIndexEntries* more = nullptr);

}  // namespace imagesaver::picture
