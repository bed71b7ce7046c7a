#pragma once
// Adds metadata to a picture file the way cameras and photo tools leave
// it, for tests and benchmarks of the metadata readers. Each field is an
// exiv2 key ("Exif.Photo.DateTimeOriginal", "Iptc.Application2.City",
// "Xmp.dc.title") with its value in exiv2's text form.
#include <QString>

#include <exiv2/exiv2.hpp>

#include <initializer_list>
#include <string_view>
#include <utility>

using TPhotoField = std::pair<const char*, const char*>;

// False when exiv2 cannot write the file's format or the file.
inline bool TagPhoto(const QString& path, std::initializer_list<TPhotoField> fields)
{
    try {
        auto image = Exiv2::ImageFactory::open(path.toStdString());
        image->readMetadata();  // fields already there stay
        for (const auto& [key, value] : fields) {
            const std::string_view name(key);
            if (name.starts_with("Exif."))
                image->exifData()[key] = value;
            else if (name.starts_with("Iptc."))
                image->iptcData()[key] = value;
            else if (name.starts_with("Xmp."))
                image->xmpData()[key] = value;
        }
        image->writeMetadata();
        return true;
    } catch (const Exiv2::Error&) {
        return false;
    }
}
