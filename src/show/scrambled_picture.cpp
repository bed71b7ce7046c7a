/*
 * Restores pictures stored with every byte complemented. ReadComplemented reads a whole file under
 * a size cap and flips each byte; ComplementFileCopy writes that result to a named target, and
 * RestoreScrambledPicture writes it to a temporary file whose lifetime a TRestoredPicture owns.
 */
#include "show/scrambled_picture.h"

#include "platform/debug_log.h"
#include "platform/memory_file.h"

#include <QFile>
#include <QFileInfo>

namespace imagesaver::show {

namespace {

// A larger file is no picture the show could hold in memory anyway.
constexpr qint64 kMaxScrambledBytes = qint64(512) * 1024 * 1024;

void Complement(QByteArray& bytes)
{
    // Complementing is its own inverse (0x00 becomes 0xFF and back), so one pass both scrambles
    // and restores.
    for (char& byte : bytes)
        byte = static_cast<char>(~static_cast<unsigned char>(byte));
}

std::optional<QByteArray> ReadComplemented(const QString& source)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        platform::DebugLog("runner", QStringLiteral("cannot read %1: %2").arg(source, in.errorString()));
        return std::nullopt;
    }
    // The size is checked before readAll, so a file over 536870912 bytes (512 MiB) is never
    // loaded.
    if (in.size() > kMaxScrambledBytes) {
        platform::DebugLog("runner", QStringLiteral("%1 is too large to restore").arg(source));
        return std::nullopt;
    }
    QByteArray bytes = in.readAll();
    // A read error gives no value rather than a partly read picture.
    if (in.error() != QFileDevice::NoError)
        return std::nullopt;
    Complement(bytes);
    return bytes;
}

}  // namespace

bool ComplementFileCopy(const QString& source, const QString& target)
{
    const std::optional<QByteArray> bytes = ReadComplemented(source);
    if (!bytes)
        return false;
    QFile out(target);
    // The && chain writes only after the open succeeded; a short write or a failed flush answers
    // false.
    return out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(*bytes) == bytes->size()
           && out.flush();
}

std::optional<TRestoredPicture> RestoreScrambledPicture(const QString& path)
{
    const std::optional<QByteArray> bytes = ReadComplemented(path);
    if (!bytes)
        return std::nullopt;
    const QString suffix = QFileInfo(path).suffix();
    QString pattern = platform::PrivateTemporaryFolder() + QStringLiteral("/imagesaver-XXXXXX");
    // The suffix follows the XXXXXX placeholder, so "photo.JPG" gives a name like
    // imagesaver-a1b2c3.JPG.
    if (!suffix.isEmpty())
        pattern += QLatin1Char('.') + suffix;  // the picture's own letter case
    auto file = std::make_unique<QTemporaryFile>(pattern);
    if (!file->open() || file->write(*bytes) != bytes->size() || !file->flush()) {
        platform::DebugLog("runner", QStringLiteral("cannot write the plain copy of %1: %2").arg(path, file->errorString()));
        return std::nullopt;
    }
    // Closing after the flush lets readers open the copy by name; the QTemporaryFile object still
    // removes it when it goes.
    file->close();
    return TRestoredPicture(std::move(file));
}

}  // namespace imagesaver::show
