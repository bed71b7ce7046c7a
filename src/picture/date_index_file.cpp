/*
 * Turns a table of photos keyed by path into checksummed bytes and back, and keeps those bytes in
 * one file per library in the cache folder. EncodeDateIndex writes a 16-byte header, one
 * variable-length record per path and an MD5 of everything before it. DecodeDateIndex checks the
 * magic, the MD5, the version and the count before it reads any record, and it refuses the whole
 * file at the first inconsistency. LoadDateIndex and SaveDateIndex wrap these with a bounded read
 * and a replace through a temporary file.
 */
#include "picture/date_index_file.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <cstring>
#include <vector>

#include "platform/regular_file.h"

namespace imagesaver::picture {

namespace {

// Bytes that must open the file; anything that starts otherwise is refused before its checksum is
// computed.
constexpr char kMagic[8] = {'I', 'S', 'D', 'A', 'T', 'E', 'I', 'X'};
// Written after the magic; a file with any other version is refused, so the index is built anew.
constexpr std::uint32_t kVersion = 1;
constexpr int kDigestSize = 16;  // MD5
// A path of up to 64 KiB of UTF-8 and five numbers per photo; ten million
// photos at most.
constexpr std::uint32_t kMaxEntries = 10'000'000;
// 1 GiB: LoadDateIndex reads no file larger than this.
constexpr qint64 kMaxFileSize = qint64(1) << 30;

// Appends the value's bytes as they lie in memory, so numbers are stored in the machine's own byte
// order, the same way TReader::Get copies them back.
template <typename T>
void Put(QByteArray& out, T value)
{
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    out.append(bytes, sizeof(T));
}

// Reads the fixed-size values of the bytes in order, refusing to read past
// their end.
class TReader {
public:
    TReader(const char* data, qsizetype size) : data_(data), left_(size) {}
    template <typename T>
    bool Get(T& value)
    {
        // On too few bytes nothing is copied and the position stays where it was, so the caller's
        // failed check is the whole outcome.
        if (left_ < static_cast<qsizetype>(sizeof(T)))
            return false;
        std::memcpy(&value, data_, sizeof(T));
        data_ += sizeof(T);
        left_ -= sizeof(T);
        return true;
    }
    // Hands back a pointer into the bytes without copying them; a negative count, or one larger
    // than what is left, consumes nothing.
    bool Bytes(qsizetype count, const char*& start)
    {
        if (count < 0 || left_ < count)
            return false;
        start = data_;
        data_ += count;
        left_ -= count;
        return true;
    }
    qsizetype Left() const { return left_; }

private:
    const char* data_;
    qsizetype left_;
};

// Fills `why` only when the caller passed one, and always yields no entries.
std::optional<TDateIndexEntries> Refused(QString* why, const char* reason)
{
    if (why)
        *why = QString::fromLatin1(reason);
    return std::nullopt;
}

}  // namespace

QByteArray EncodeDateIndex(const TDateIndexEntries& entries, const TDateIndexEntries* more)
{
    QByteArray out;
    // Iterators, not copies: first every path of entries, then only those paths of more that
    // entries lacks, so entries wins on a shared path.
    std::vector<TDateIndexEntries::const_iterator> kept;
    kept.reserve(static_cast<std::size_t>(entries.size() + (more ? more->size() : 0)));
    for (auto it = entries.cbegin(); it != entries.cend(); ++it)
        kept.push_back(it);
    if (more)
        for (auto it = more->cbegin(); it != more->cend(); ++it)
            if (!entries.contains(it.key()))
                kept.push_back(it);
    // Only a capacity guess: 16 header bytes and about 96 per record.
    out.reserve(16 + static_cast<qsizetype>(kept.size()) * 96);
    out.append(kMagic, sizeof kMagic);
    Put<std::uint32_t>(out, kVersion);
    Put<std::uint32_t>(out, static_cast<std::uint32_t>(kept.size()));
    for (const auto& it : kept) {
        // Cut to 65535 bytes so the length fits the 16-bit field written before it.
        const QByteArray path = it.key().toUtf8().left(0xFFFF);
        Put<std::uint16_t>(out, static_cast<std::uint16_t>(path.size()));
        out.append(path);
        Put(out, it->Size);
        Put(out, it->ModifiedNs);
        Put(out, it->TakenDay);
        Put(out, it->Latitude);
        Put(out, it->Longitude);
    }
    // The digest covers magic, header and every record; DecodeDateIndex recomputes it over exactly
    // that span.
    out.append(QCryptographicHash::hash(out, QCryptographicHash::Md5));
    return out;
}

std::optional<TDateIndexEntries> DecodeDateIndex(const QByteArray& bytes, QString* why)
{
    // 8 magic + 4 version + 4 count + 16 digest = 32 bytes is the smallest index, one with no
    // entries.
    if (bytes.size() < static_cast<qsizetype>(sizeof kMagic) + 8 + kDigestSize
        || std::memcmp(bytes.constData(), kMagic, sizeof kMagic) != 0)
        return Refused(why, "not a date index");
    const qsizetype body = bytes.size() - kDigestSize;
    if (QCryptographicHash::hash(QByteArrayView(bytes.constData(), body), QCryptographicHash::Md5)
        != QByteArrayView(bytes.constData() + body, kDigestSize))
        return Refused(why, "damaged: its checksum does not match");
    // The reader sees version, count and records only: the magic is already checked and the digest
    // is left out.
    TReader reader(bytes.constData() + sizeof kMagic, body - static_cast<qsizetype>(sizeof kMagic));
    std::uint32_t version = 0, count = 0;
    if (!reader.Get(version) || version != kVersion)
        return Refused(why, "of another version");
    // Each entry takes at least 30 bytes: a count beyond what the bytes can
    // hold is refused before anything is reserved for it.
    if (!reader.Get(count) || count > kMaxEntries || count > reader.Left() / 30)
        return Refused(why, "damaged: its count does not fit its size");
    TDateIndexEntries entries;
    entries.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint16_t length = 0;
        const char* path = nullptr;
        TIndexedPhoto photo;
        // A record is 2 length bytes, the path, then 8 + 8 + 4 + 4 + 4 bytes, so an empty path
        // gives the 30-byte minimum.
        if (!reader.Get(length) || !reader.Bytes(length, path) || !reader.Get(photo.Size)
            || !reader.Get(photo.ModifiedNs) || !reader.Get(photo.TakenDay) || !reader.Get(photo.Latitude)
            || !reader.Get(photo.Longitude))
            return Refused(why, "damaged: an entry runs past its end");
        if (!(std::isnan(photo.Latitude) || std::abs(photo.Latitude) <= 90.f)
            || !(std::isnan(photo.Longitude) || std::abs(photo.Longitude) <= 180.f) || photo.TakenDay < 0)
            return Refused(why, "damaged: a value out of range");
        // A path that occurs twice keeps its later record.
        entries.insert(QString::fromUtf8(path, length), photo);
    }
    // Every byte between the header and the digest must belong to a record.
    if (reader.Left() != 0)
        return Refused(why, "damaged: bytes after its entries");
    return entries;
}

QString DateIndexPath(const QString& cacheFolder, const QStringList& library)
{
    // Savers listing the same folders share an index; the name says nothing
    // of the folders themselves.
    const QByteArray key = QCryptographicHash::hash(library.join(QLatin1Char('\n')).toUtf8(), QCryptographicHash::Sha1);
    // Only the first 16 hex digits (8 bytes) of the SHA-1 go into the name.
    return cacheFolder + QStringLiteral("/dates-") + QString::fromLatin1(key.toHex().left(16)) + QStringLiteral(".idx");
}

std::optional<TDateIndexEntries> LoadDateIndex(const QString& path, QString* why)
{
    QString error;
    // A read failure's reason is passed on as it is; a file that is read goes on to
    // DecodeDateIndex for its own checks.
    const std::optional<QByteArray> bytes = platform::ReadRegularFile(path, kMaxFileSize, &error);
    if (!bytes) {
        if (why)
            *why = error;
        return std::nullopt;
    }
    return DecodeDateIndex(*bytes, why);
}

bool SaveDateIndex(const QString& path, const TDateIndexEntries& entries, QString* error,
                   const TDateIndexEntries* more)
{
    if (!QDir().mkpath(QFileInfo(path).path())) {
        if (error)
            *error = QStringLiteral("cannot make the folder %1").arg(QFileInfo(path).path());
        return false;
    }
    QSaveFile file(path);
    const QByteArray bytes = EncodeDateIndex(entries, more);
    // QSaveFile writes to a temporary file and commit renames it over `path`; on any failure
    // cancelWriting drops the temporary, so the earlier index stays.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        if (error)
            *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    return true;
}

}  // namespace imagesaver::picture
