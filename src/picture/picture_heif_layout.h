#pragma once
#include <QByteArray>
#include <QSize>
#include <QString>

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace imagesaver::picture {

// The item structure of a HEIF file as its 'meta' box declares it: which
// images it holds, the sizes each one states, how a grid is tiled and which
// transformations apply. libheif 1.15 shows none of this before it decodes
// (a grid's own size is read only when the grid is decoded, its tiles are not
// reachable at all), so the reader reads it here to check every stated size
// before anything is decoded, and to decode a grid one tile at a time.
struct HeifLayout {
    struct CleanAperture {
        std::int64_t WidthN = 0, WidthD = 1, HeightN = 0, HeightD = 1;
        std::int64_t HorizontalN = 0, HorizontalD = 1, VerticalN = 0, VerticalD = 1;
    };
    // A transformative property, in the order the item lists it.
    struct Transform {
        enum Kind { Crop, Rotate, Mirror } What;
        int Value = 0;  // Rotate: quarter turns anticlockwise; Mirror: axis bit
        CleanAperture Aperture;
    };
    // An 'nclx' colour description, as stored.
    struct Nclx {
        int Primaries = 2, Transfer = 2, Matrix = 2;
        bool FullRange = false;
    };
    struct Item {
        std::uint32_t Type = 0;  // four-character code
        bool Hidden = false;
        std::int64_t FlagsOffset = -1;  // file offset of the byte holding the hidden flag
        std::optional<QSize> StatedSize;  // 'ispe'
        int LumaBits = 0;               // 'hvcC' or 'pixi', 0 unknown
        bool AlphaAuxiliary = false;    // 'auxC' names an alpha plane
        std::optional<Nclx> Colour;     // the last 'colr' of type 'nclx'
        // 'hvcC': its parameter sets (VPS, SPS, PPS, SEI), each preceded by
        // its length in 4 bytes, and the length size of the item's NAL units.
        QByteArray HevcHeaders;
        int NalLengthSize = 4;
        std::vector<Transform> Transforms;
        // Where the item's data lies: construction method 0 (the file) or 1
        // (the 'idat' box), and its extents.
        int Construction = 0;
        std::vector<std::pair<std::uint64_t, std::uint64_t>> Extents;  // offset, length
    };
    struct Grid {
        int Rows = 0, Columns = 0;
        QSize Size;
    };

    std::uint32_t Primary = 0;
    std::map<std::uint32_t, Item> Items;
    // References by type ('dimg', 'thmb', 'auxl', ...): from an item to items.
    std::map<std::uint32_t, std::map<std::uint32_t, std::vector<std::uint32_t>>> References;
    std::int64_t IdatOffset = -1;
    std::uint64_t IdatSize = 0;

    const Item* Find(std::uint32_t id) const;
    std::vector<std::uint32_t> ReferencesFrom(std::uint32_t from, const char* type) const;
    // Every item that names `to` with a reference of `type`.
    std::vector<std::uint32_t> ReferencesTo(std::uint32_t to, const char* type) const;
};

constexpr std::uint32_t FourCc(const char* code)
{
    return std::uint32_t(std::uint8_t(code[0])) << 24 | std::uint32_t(std::uint8_t(code[1])) << 16 |
           std::uint32_t(std::uint8_t(code[2])) << 8 | std::uint32_t(std::uint8_t(code[3]));
}

// Reads the layout of the HEIF file at `path`. Throws PictureReadError for a
// file whose boxes do not fit together.
HeifLayout ReadHeifLayout(const QString& path);

// The descriptor of grid item `id` (rows, columns, output size) read from its
// data; no value when the item's data is not a grid descriptor.
std::optional<HeifLayout::Grid> ReadHeifGrid(const QString& path, const HeifLayout& layout, std::uint32_t id);

// The data of item `id` (its extents joined, from the file or the 'idat'
// box); no value when it cannot be read or is larger than `largest` bytes.
std::optional<QByteArray> ReadHeifItemData(const QString& path, const HeifLayout& layout, std::uint32_t id,
                                           std::uint64_t largest);

}  // namespace imagesaver::picture
