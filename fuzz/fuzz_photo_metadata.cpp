// Photo metadata through the reader the show uses. The first byte chooses
// the way in: a file of one of the formats (named by its extension, read by
// exiv2 or by the HEIF, AVIF and JPEG XL container readers), or an Exif
// block and an XMP packet handed over directly (separated by the first
// 0xFE byte), as those containers' readers hand them. Whatever comes in, every
// field that comes out is absent or clean, plausible text.
#include "fuzz_input.h"
#include "picture/photo_metadata.h"
#include "picture/photo_metadata_blocks.h"

#include <QBuffer>
#include <QDir>
#include <QFile>

#include <cmath>

#include <unistd.h>

using namespace imagesaver::picture;

namespace {

const char* const kExtensions[] = {"jpg", "tif", "png", "webp", "heic", "avif", "jxl", "cr2", "dng", "nef"};
constexpr std::size_t kFileWays = sizeof kExtensions / sizeof kExtensions[0];

void CheckText(const QString& text)
{
    FUZZ_CHECK(text.size() <= 201);
    FUZZ_CHECK(text == text.trimmed());
    for (const QChar c : text) {
        FUZZ_CHECK(c != QChar::ReplacementCharacter);
        FUZZ_CHECK(c.category() != QChar::Other_Control);
    }
}

void CheckMetadata(const TPhotoMetadata& metadata)
{
    for (const QString* text : {&metadata.Camera, &metadata.Title, &metadata.Description, &metadata.City,
                                &metadata.State, &metadata.Country})
        CheckText(*text);
    if (metadata.Taken) {
        FUZZ_CHECK(metadata.Taken->Date.isValid());
        FUZZ_CHECK(metadata.Taken->Date.year() >= 1826 && metadata.Taken->Date.year() <= QDate::currentDate().year() + 1);
        if (metadata.Taken->OffsetSeconds)
            FUZZ_CHECK(std::abs(*metadata.Taken->OffsetSeconds) <= 15 * 3600);
    }
    if (metadata.Position) {
        FUZZ_CHECK(std::abs(metadata.Position->Latitude) <= 90);
        FUZZ_CHECK(std::abs(metadata.Position->Longitude) <= 180);
    }
}

QString ScratchFolder()
{
    const QString shm = QStringLiteral("/dev/shm");
    return QDir(shm).exists() ? shm : QDir::tempPath();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1 || size > (4 << 20))
        return 0;
    const std::size_t way = data[0] % (kFileWays + 2);
    const QByteArray rest(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    if (way < kFileWays) {
        static const QString folder = ScratchFolder();
        const QString path = QStringLiteral("%1/imagesaver-fuzz-metadata-%2.%3")
                                 .arg(folder)
                                 .arg(::getpid())
                                 .arg(QLatin1String(kExtensions[way]));
        {
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                return 0;
            file.write(rest);
        }
        CheckMetadata(ReadPhotoMetadata(path));
        QFile::remove(path);
    } else if (way == kFileWays) {
        const qsizetype split = rest.indexOf('\xFE');
        const QByteArray exif = split < 0 ? rest : rest.left(split);
        const QByteArray xmp = split < 0 ? QByteArray() : rest.mid(split + 1);
        CheckMetadata(InterpretMetadata(MetadataFieldsFromBlocks(exif, xmp), QString::fromLatin1(exif.left(40))));
    } else {
        QByteArray bytes = rest;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        const TMetadataBlocks blocks = JxlMetadataBlocks(buffer);
        FUZZ_CHECK(blocks.Exif.size() <= (4 << 20) && blocks.Xmp.size() <= (4 << 20));
        CheckMetadata(InterpretMetadata(MetadataFieldsFromBlocks(blocks.Exif, blocks.Xmp), QString()));
    }
    return 0;
}
