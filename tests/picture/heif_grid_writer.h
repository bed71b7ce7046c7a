#pragma once
// HEIF grid files for the tests and benchmarks: heif-enc (libheif 1.15)
// writes single images only, so the tiles are encoded by heif-enc one by one
// and laid out here as the tiled grid that phones write: a primary 'grid'
// item whose hidden 'hvc1' tiles it references in rows, each tile's coded
// data in 'mdat'. Every size the file states can be set, so hostile files
// are made the same way.
#include "picture/picture_heif_layout.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtEndian>

#include <cstdint>
#include <optional>
#include <vector>

namespace imagesaver::picture {

// One coded tile: its 'hvcC' box (whole) and its coded data.
struct HeifCodedTile {
    QByteArray Config;
    QByteArray Data;
    QSize Size;  // as coded
};

// The coded picture of a single-image HEIC file that heif-enc wrote; no
// value when the file is not one.
inline std::optional<HeifCodedTile> CodedTileOf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    const qsizetype at = bytes.indexOf("hvcC");
    if (at < 4)
        return std::nullopt;
    HeifCodedTile tile;
    tile.Config = bytes.mid(at - 4, qFromBigEndian<quint32>(bytes.constData() + at - 4));
    const HeifLayout layout = ReadHeifLayout(path);
    // Sizes HEVC cannot code as they are come as a grid of one tile.
    std::uint32_t id = layout.Primary;
    if (const std::vector<std::uint32_t> tiles = layout.ReferencesFrom(id, "dimg"); tiles.size() == 1)
        id = tiles.front();
    const HeifLayout::Item* item = layout.Find(id);
    if (!item || item->Construction != 0 || !item->StatedSize)
        return std::nullopt;
    tile.Size = *item->StatedSize;
    for (const auto& [offset, length] : item->Extents)
        tile.Data += bytes.mid(qsizetype(offset), qsizetype(length));
    return tile;
}

struct HeifGrid {
    int Rows = 1, Columns = 1;
    QSize Size;            // the grid's own (descriptor) size
    QSize StatedSize;      // the grid item's 'ispe'
    QSize TileSize;        // every tile's 'ispe'
    std::vector<HeifCodedTile> Coded;  // distinct coded tiles
    std::vector<int> Tiles;            // row by row: which coded tile each is
    int Rotation = -1;                 // 'irot' quarter turns, -1 none
    std::optional<HeifLayout::Nclx> TileColour;  // every tile's 'colr' of type 'nclx'
};

inline QByteArray HeifBox(const char* type, const QByteArray& content)
{
    QByteArray box(4, '\0');
    qToBigEndian<quint32>(quint32(8 + content.size()), box.data());
    return box + QByteArray(type, 4) + content;
}

inline QByteArray HeifFullBox(const char* type, int version, quint32 flags, const QByteArray& content)
{
    QByteArray header(4, '\0');
    qToBigEndian<quint32>(quint32(version) << 24 | flags, header.data());
    return HeifBox(type, header + content);
}

inline QByteArray Be16(quint32 value)
{
    QByteArray bytes(2, '\0');
    qToBigEndian<quint16>(quint16(value), bytes.data());
    return bytes;
}

inline QByteArray Be32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToBigEndian<quint32>(value, bytes.data());
    return bytes;
}

inline QByteArray HeifGridFile(const HeifGrid& grid)
{
    const int tileCount = int(grid.Tiles.size());
    const auto build = [&](quint32 mdatStart) {
        const QByteArray hdlr = HeifFullBox("hdlr", 0, 0, Be32(0) + QByteArray("pict", 4) + QByteArray(13, '\0'));
        const QByteArray pitm = HeifFullBox("pitm", 0, 0, Be16(1));
        QByteArray entries = Be16(quint32(1 + tileCount));
        entries += HeifFullBox("infe", 2, 0, Be16(1) + Be16(0) + QByteArray("grid", 4) + QByteArray(1, '\0'));
        for (int i = 0; i < tileCount; ++i)
            entries += HeifFullBox("infe", 2, 1, Be16(quint32(2 + i)) + Be16(0) + QByteArray("hvc1", 4) + QByteArray(1, '\0'));
        const QByteArray iinf = HeifFullBox("iinf", 0, 0, entries);
        QByteArray references = Be16(1) + Be16(quint32(tileCount));
        for (int i = 0; i < tileCount; ++i)
            references += Be16(quint32(2 + i));
        const QByteArray iref = HeifFullBox("iref", 0, 0, HeifBox("dimg", references));
        // Properties: 1 the grid's ispe, 2 the tiles' ispe, 3 irot, then
        // one hvcC per coded tile.
        QByteArray properties;
        properties += HeifFullBox("ispe", 0, 0, Be32(quint32(grid.StatedSize.width())) + Be32(quint32(grid.StatedSize.height())));
        properties += HeifFullBox("ispe", 0, 0, Be32(quint32(grid.TileSize.width())) + Be32(quint32(grid.TileSize.height())));
        properties += HeifBox("irot", QByteArray(1, char(grid.Rotation & 3)));
        for (const HeifCodedTile& coded : grid.Coded)
            properties += coded.Config;
        const int colourProperty = 4 + int(grid.Coded.size());
        if (const auto& c = grid.TileColour)
            properties += HeifBox("colr", QByteArray("nclx", 4) + Be16(quint32(c->Primaries)) + Be16(quint32(c->Transfer)) +
                                              Be16(quint32(c->Matrix)) + QByteArray(1, char(c->FullRange ? 0x80 : 0)));
        QByteArray associations = Be32(quint32(1 + tileCount));
        associations += Be16(1) + QByteArray(1, char(grid.Rotation >= 0 ? 2 : 1)) + QByteArray(1, char(1));
        if (grid.Rotation >= 0)
            associations += QByteArray(1, char(0x80 | 3));
        for (int i = 0; i < tileCount; ++i) {
            associations += Be16(quint32(2 + i)) + QByteArray(1, char(grid.TileColour ? 3 : 2)) +
                            QByteArray(1, char(0x80 | (4 + grid.Tiles[i]))) + QByteArray(1, char(2));
            if (grid.TileColour)
                associations += QByteArray(1, char(colourProperty));
        }
        const QByteArray iprp = HeifBox("iprp", HeifBox("ipco", properties) + HeifFullBox("ipma", 0, 0, associations));
        const bool large = grid.Size.width() > 0xFFFF || grid.Size.height() > 0xFFFF;
        QByteArray descriptor = QByteArray(1, '\0') + QByteArray(1, char(large ? 1 : 0)) +
                                QByteArray(1, char(grid.Rows - 1)) + QByteArray(1, char(grid.Columns - 1));
        descriptor += large ? Be32(quint32(grid.Size.width())) + Be32(quint32(grid.Size.height()))
                            : Be16(quint32(grid.Size.width())) + Be16(quint32(grid.Size.height()));
        const QByteArray idat = HeifBox("idat", descriptor);
        // iloc version 1: 4-byte offsets and lengths, no base offset.
        QByteArray locations = QByteArray(1, char(0x44)) + QByteArray(1, '\0') + Be16(quint32(1 + tileCount));
        locations += Be16(1) + Be16(1) + Be16(0) + Be16(1) + Be32(0) + Be32(quint32(descriptor.size()));
        std::vector<quint32> codedOffsets;
        quint32 offset = mdatStart + 8;
        for (const HeifCodedTile& coded : grid.Coded) {
            codedOffsets.push_back(offset);
            offset += quint32(coded.Data.size());
        }
        for (int i = 0; i < tileCount; ++i)
            locations += Be16(quint32(2 + i)) + Be16(0) + Be16(0) + Be16(1) + Be32(codedOffsets[grid.Tiles[i]]) +
                         Be32(quint32(grid.Coded[grid.Tiles[i]].Data.size()));
        const QByteArray iloc = HeifFullBox("iloc", 1, 0, locations);
        const QByteArray ftyp = HeifBox("ftyp", QByteArray("heic", 4) + Be32(0) + QByteArray("mif1heic", 8));
        return ftyp + HeifFullBox("meta", 0, 0, hdlr + pitm + iloc + iinf + iref + iprp + idat);
    };
    const QByteArray head = build(0);
    QByteArray file = build(quint32(head.size()));
    QByteArray mdat;
    for (const HeifCodedTile& coded : grid.Coded)
        mdat += coded.Data;
    return file + HeifBox("mdat", mdat);
}

}  // namespace imagesaver::picture
