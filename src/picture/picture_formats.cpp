/*
 * Holds the table of picture formats and picks the decoder for a file from its extension and
 * sniffed content. Each row lists its extensions, the content it recognises, whether content
 * overrules the name, and its decoder. The last row, Qt's image reader, takes names no other row
 * claims. The readable and unreadable extension lists come from the same rows, with the Qt row's
 * list split by what the installed plug-ins read.
 */
#include "picture/picture_avif.h"
#include "picture/picture_bmp.h"
#include "picture/picture_formats.h"
#include "picture/picture_gif.h"
#include "picture/picture_heif.h"
#include "picture/picture_image_reader.h"
#include "picture/picture_jpeg.h"
#include "picture/picture_jxl.h"
#include "picture/picture_png.h"
#include "picture/picture_raw.h"
#include "picture/picture_tiff.h"
#include "picture/picture_webp.h"

#include <QImageReader>

#include <algorithm>
#include <array>

namespace imagesaver::picture {

namespace {

using namespace std::string_view_literals;

constexpr std::array kAvifExtensions{"AVIF"sv};
constexpr std::array kHeifExtensions{"HEIC"sv, "HEIF"sv, "HIF"sv};
constexpr std::array kJxlExtensions{"JXL"sv};
constexpr std::array kRawExtensions{"DNG"sv, "CR2"sv, "CR3"sv, "NEF"sv, "NRW"sv, "ARW"sv,
                                    "RAF"sv, "ORF"sv, "RW2"sv, "PEF"sv, "SRW"sv};
constexpr std::array kJpegExtensions{"JPG"sv, "JPEG"sv};
constexpr std::array kPngExtensions{"PNG"sv};
constexpr std::array kGifExtensions{"GIF"sv};
constexpr std::array kTiffExtensions{"TIF"sv, "TIFF"sv};
constexpr std::array kBmpExtensions{"BMP"sv};
constexpr std::array kWebpExtensions{"WEBP"sv};
// Photo formats only: Qt's plug-ins also read icons, cursors, vector
// drawings and animations, which are no slide-show pictures.
constexpr std::array kQtPluginExtensions{"JFIF"sv, "TGA"sv, "PBM"sv, "PGM"sv, "PPM"sv, "XPM"sv, "JP2"sv};

// Looked up by extension, so a row's extensions are its own.
const TPictureFormat kFormats[] = {
    {"AVIF", kAvifExtensions, PictureContent::Avif, true, DecodeAvifPicture},
    {"HEIF", kHeifExtensions, PictureContent::Heif, true, DecodeHeifPicture},
    {"JPEG XL", kJxlExtensions, PictureContent::JpegXl, true, DecodeJxlPicture},
    {"camera RAW", kRawExtensions, PictureContent::Unknown, false, DecodeRawPicture},
    {"JPEG", kJpegExtensions, PictureContent::Jpeg, false, DecodeJpegPicture},
    {"PNG", kPngExtensions, PictureContent::Png, false, DecodePngPicture},
    {"GIF", kGifExtensions, PictureContent::Unknown, false, DecodeGifPicture},
    {"TIFF", kTiffExtensions, PictureContent::Unknown, false, DecodeTiffPicture},
    {"BMP", kBmpExtensions, PictureContent::Unknown, false, DecodeBmpPicture},
    {"WebP", kWebpExtensions, PictureContent::Unknown, false, DecodeWebpPicture},
    {"Qt image reader", kQtPluginExtensions, PictureContent::Unknown, false, DecodeWithImageReader},
};

const TPictureFormat* RowNaming(const QString& extension)
{
    // Upper-cased because the table is written in capitals, so "jpg" and "Jpg" both find the JPEG
    // row.
    const QByteArray upper = extension.toUpper().toLatin1();
    const std::string_view name(upper.constData(), std::size_t(upper.size()));
    for (const TPictureFormat& row : kFormats)
        if (std::find(row.Extensions.begin(), row.Extensions.end(), name) != row.Extensions.end())
            return &row;
    return nullptr;
}

const TPictureFormat* RowHolding(PictureContent content)
{
    // Unknown marks the rows found by extension alone, so it must match none of them.
    if (content == PictureContent::Unknown)
        return nullptr;
    for (const TPictureFormat& row : kFormats)
        if (row.Content == content)
            return &row;
    return nullptr;
}

// Relies on the image reader staying the last row of kFormats.
const TPictureFormat& ImageReaderRow() { return kFormats[std::size(kFormats) - 1]; }

// The extensions of `row` in lower case that Qt reads (`readable`) or does
// not; only the image reader's depend on Qt.
QStringList ExtensionsOf(const TPictureFormat& row, bool readable)
{
    const bool throughQt = &row == &ImageReaderRow();
    const QList<QByteArray> supported = throughQt ? QImageReader::supportedImageFormats() : QList<QByteArray>();
    QStringList extensions;
    for (std::string_view extension : row.Extensions) {
        const QByteArray lower = QByteArray(extension.data(), qsizetype(extension.size())).toLower();
        // Rows other than Qt's count as readable, so they appear only in the readable list. The Qt
        // row's extensions go to one list or the other by whether an installed plug-in names them.
        if (throughQt ? supported.contains(lower) == readable : readable)
            extensions.append(QString::fromLatin1(lower));
    }
    return extensions;
}

}  // namespace

QStringList ReadablePictureExtensions()
{
    QStringList extensions;
    for (const TPictureFormat& row : kFormats)
        extensions += ExtensionsOf(row, true);
    return extensions;
}

// Only the Qt row can give unreadable extensions, because ExtensionsOf treats every other row as
// readable.
QStringList UnreadablePictureExtensions() { return ExtensionsOf(ImageReaderRow(), false); }

std::span<const TPictureFormat> PictureFormats()
{
    return kFormats;
}

const TPictureFormat& FindPictureFormat(const QString& extension, PictureContent content)
{
    // A row that reads by content wins whatever the file's name, so a HEIC file renamed .jpg goes
    // to the HEIF decoder.
    const TPictureFormat* byContent = RowHolding(content);
    if (byContent && byContent->ReadByContent)
        return *byContent;
    const TPictureFormat* byName = RowNaming(extension);
    // e.g. a JPEG saved as .heic: the HEIF row reads by content, so the sniffed JPEG row takes the
    // file rather than the HEIF decoder.
    if (byName && byName->ReadByContent && byContent)
        return *byContent;
    // Otherwise the name decides, and an unknown name falls to Qt's image reader.
    return byName ? *byName : ImageReaderRow();
}

}  // namespace imagesaver::picture
