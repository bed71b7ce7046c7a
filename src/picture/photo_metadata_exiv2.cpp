// Reading metadata fields through exiv2: whole files of the formats it knows,
// and Exif blocks and XMP packets that other containers' readers hand over.
#include "picture/photo_metadata.h"
#include "picture/photo_metadata_blocks.h"
#include "platform/debug_log.h"

#include <QFile>
#include <QFileInfo>

#include <cstring>
#include <exception>
#include <mutex>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>
#pragma GCC diagnostic pop

namespace imagesaver::picture {

namespace {

// A field longer than this is damaged or not text a caption could use.
constexpr std::size_t kLongestField = 4096;

const char* const kWantedKeys[] = {
    "Exif.Photo.DateTimeOriginal", "Exif.Photo.OffsetTimeOriginal", "Exif.Photo.0x9011",
    "Exif.Image.DateTimeOriginal", "Exif.Photo.DateTimeDigitized", "Exif.Photo.OffsetTimeDigitized",
    "Exif.Photo.0x9012", "Exif.GPSInfo.GPSLatitude", "Exif.GPSInfo.GPSLatitudeRef", "Exif.GPSInfo.GPSLongitude",
    "Exif.GPSInfo.GPSLongitudeRef", "Exif.GPSInfo.GPSStatus", "Exif.Image.Make", "Exif.Image.Model",
    "Exif.Image.ImageDescription", "Exif.Photo.UserComment", "Exif.Image.XPTitle", "Exif.Image.XPComment",
    "Xmp.exif.DateTimeOriginal", "Xmp.photoshop.DateCreated", "Xmp.xmp.CreateDate", "Xmp.exif.DateTimeDigitized",
    "Xmp.exif.GPSLatitude", "Xmp.exif.GPSLongitude", "Xmp.tiff.Make", "Xmp.tiff.Model", "Xmp.dc.title",
    "Xmp.dc.description", "Xmp.photoshop.City", "Xmp.photoshop.State", "Xmp.photoshop.Country",
    "Xmp.iptc.CountryName", "Iptc.Application2.DateCreated", "Iptc.Application2.TimeCreated",
    "Iptc.Application2.ObjectName", "Iptc.Application2.Caption", "Iptc.Application2.City",
    "Iptc.Application2.ProvinceState", "Iptc.Application2.CountryName",
};

bool Wanted(const std::string& key)
{
    for (const char* wanted : kWantedKeys)
        if (key == wanted)
            return true;
    return false;
}

void LogFromExiv2(int, const char* message)
{
    if (platform::DebugLogEnabled())
        platform::DebugLog("metadata", QString::fromLocal8Bit(message).trimmed());
}

std::mutex xmpRegistryMutex;

void LockXmpRegistry(void*, bool lock)
{
    if (lock)
        xmpRegistryMutex.lock();
    else
        xmpRegistryMutex.unlock();
}

// exiv2's XMP toolkit must be set up once before any thread parses XMP; its
// warnings go to the debug log, not to the terminal the saver runs from.
void SetUpExiv2()
{
    static std::once_flag once;
    std::call_once(once, [] {
        Exiv2::LogMsg::setHandler(LogFromExiv2);
        Exiv2::LogMsg::setLevel(platform::DebugLogEnabled() ? Exiv2::LogMsg::warn : Exiv2::LogMsg::mute);
        Exiv2::XmpParser::initialize(LockXmpRegistry, nullptr);
        // Canon's CR3 raw files are ISO media files.
        Exiv2::enableBMFF(true);
    });
}

// The bytes of a value as stored: text types and byte arrays as they are,
// everything else as exiv2 writes it.
QByteArray ValueBytes(const Exiv2::Value& value)
{
    const Exiv2::TypeId type = value.typeId();
    if (type == Exiv2::asciiString || type == Exiv2::string || type == Exiv2::undefined || type == Exiv2::unsignedByte ||
        type == Exiv2::comment) {
        const long size = value.size();
        if (size <= 0 || std::size_t(size) > kLongestField)
            return QByteArray();
        QByteArray bytes(size, Qt::Uninitialized);
        value.copy(reinterpret_cast<Exiv2::byte*>(bytes.data()), Exiv2::bigEndian);
        // Exif text ends at its first NUL.
        if (type == Exiv2::asciiString && bytes.contains('\0'))
            bytes.truncate(bytes.indexOf('\0'));
        return bytes;
    }
    if (type == Exiv2::langAlt) {
        const auto& alternatives = static_cast<const Exiv2::LangAltValue&>(value).value_;
        const auto preferred = alternatives.find("x-default");
        const std::string& text =
            preferred != alternatives.end() ? preferred->second
                                            : (alternatives.empty() ? std::string() : alternatives.begin()->second);
        return text.size() > kLongestField ? QByteArray() : QByteArray::fromStdString(text);
    }
    if (value.count() > 16)
        return QByteArray();  // no field read here has more parts
    const std::string text = value.toString();
    return text.size() > kLongestField ? QByteArray() : QByteArray::fromStdString(text);
}

template <typename Data>
void TakeFields(const Data& data, TMetadataFields& fields)
{
    for (const auto& datum : data) {
        const std::string key = datum.key();
        if (Wanted(key) && !fields.contains(QString::fromStdString(key)))
            fields.insert(QString::fromStdString(key), ValueBytes(datum.value()));
    }
}

void TakeAll(const Exiv2::ExifData& exif, const Exiv2::IptcData& iptc, const Exiv2::XmpData& xmp,
             Exiv2::ByteOrder order, TMetadataFields& fields)
{
    TakeFields(exif, fields);
    TakeFields(iptc, fields);
    TakeFields(xmp, fields);
    if (!exif.empty())
        fields.insert(QStringLiteral("Exif.ByteOrder"), order == Exiv2::bigEndian ? "MM" : "II");
}

// The TIFF structure of an Exif block: some containers put "Exif\0\0" or a
// 4-byte offset to it in front.
QByteArray TiffStructure(const QByteArray& exif)
{
    if (exif.startsWith(QByteArray("Exif\0\0", 6)))
        return exif.mid(6);
    for (qsizetype at = 0; at <= 16 && at + 4 <= exif.size(); ++at) {
        const char* p = exif.constData() + at;
        if (std::memcmp(p, "II*\0", 4) == 0 || std::memcmp(p, "MM\0*", 4) == 0)
            return exif.mid(at);
    }
    return QByteArray();
}

}  // namespace

TMetadataFields MetadataFieldsFromBlocks(const QByteArray& exif, const QByteArray& xmp)
{
    SetUpExiv2();
    TMetadataFields fields;
    Exiv2::ExifData exifData;
    Exiv2::IptcData iptcData;
    Exiv2::XmpData xmpData;
    Exiv2::ByteOrder order = Exiv2::invalidByteOrder;
    try {
        const QByteArray tiff = TiffStructure(exif);
        if (!tiff.isEmpty())
            order = Exiv2::ExifParser::decode(exifData, reinterpret_cast<const Exiv2::byte*>(tiff.constData()),
                                              static_cast<uint32_t>(tiff.size()));
    } catch (const std::exception& error) {
        platform::DebugLog("metadata", QStringLiteral("Exif block not read: %1").arg(QString::fromLocal8Bit(error.what())));
        exifData.clear();
    }
    try {
        if (!xmp.isEmpty() && Exiv2::XmpParser::decode(xmpData, xmp.toStdString()) != 0)
            xmpData.clear();
    } catch (const std::exception& error) {
        platform::DebugLog("metadata", QStringLiteral("XMP packet not read: %1").arg(QString::fromLocal8Bit(error.what())));
        xmpData.clear();
    }
    try {
        TakeAll(exifData, iptcData, xmpData, order, fields);
    } catch (const std::exception&) {
        fields.clear();
    }
    return fields;
}

TMetadataFields ReadMetadataFields(const QString& path)
{
    // Only plain files: a pipe or a device named like a picture could block.
    if (!QFileInfo(path).isFile())
        return TMetadataFields();
    if (const std::optional<TMetadataBlocks> blocks = ReadContainerMetadataBlocks(path))
        return MetadataFieldsFromBlocks(blocks->Exif, blocks->Xmp);
    SetUpExiv2();
    TMetadataFields fields;
    try {
        const Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
        if (!image.get())
            return fields;
        image->readMetadata();
        TakeAll(image->exifData(), image->iptcData(), image->xmpData(), image->byteOrder(), fields);
    } catch (const std::exception& error) {
        platform::DebugLog("metadata", QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(error.what())));
        fields.clear();
    }
    return fields;
}

TPhotoMetadata ReadPhotoMetadata(const QString& path, bool fileTimeFallback)
{
    const QFileInfo info(path);
    TMetadataFields fields;
    try {
        fields = ReadMetadataFields(path);
    } catch (...) {
        fields.clear();  // out of memory
    }
    return InterpretMetadata(fields, info.fileName(), fileTimeFallback ? info.lastModified() : QDateTime());
}

}  // namespace imagesaver::picture
