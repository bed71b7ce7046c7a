/*
 * Finds the top-level 'meta' box of a HEIF file, reads it whole into memory and turns its child
 * boxes into a HeifLayout of items, locations, references and properties. BoxBytes walks
 * big-endian fields and nested boxes over one byte range, with a failure that sticks. LayoutReader
 * fills the layout in one pass and attaches locations and property associations only afterwards,
 * because they name items that 'iinf' may declare later. Damage found while reading the layout
 * throws PictureReadError. ReadHeifGrid and ReadHeifItemData later reopen the file and fetch item
 * bytes through the stored extents, returning no value when they cannot.
 */
#include "picture/picture_heif_layout.h"

#include "picture/picture_decode_failure.h"

#include <QFile>

#include <algorithm>

namespace imagesaver::picture {

namespace {

// The 'meta' box is read whole; real files keep it to a few hundred
// kilobytes even with thousands of tiles.
constexpr qint64 kLargestMetaBox = 32 << 20;

// Reads big-endian fields from one box's bytes; a read past the end marks
// the reader as failed and yields 0.
class BoxBytes {
public:
    // Positions are indices into `bytes`, and reads stop at `end`, not at the array's size, so a
    // reader over a child never reads into its siblings.
    BoxBytes(const QByteArray& bytes, qsizetype begin, qsizetype end) : bytes_(bytes), at_(begin), end_(end) {}

    bool Failed() const { return failed_; }
    qsizetype At() const { return at_; }
    // Reporting 0 once failed makes every later read fail as well, so a caller can read many
    // fields and check Failed once at the end.
    qsizetype Left() const { return failed_ ? 0 : end_ - at_; }

    // Assembles the bytes most significant first: 01 02 gives 0x0102 = 258. A width of 0 reads
    // nothing and yields 0 without failing, which is how 'iloc' fields of size 0 are read; any
    // width above 8 fails.
    std::uint64_t Read(int bytes)
    {
        if (bytes < 0 || bytes > 8 || Left() < bytes) {
            failed_ = true;
            return 0;
        }
        std::uint64_t value = 0;
        for (int i = 0; i < bytes; ++i)
            value = value << 8 | std::uint8_t(bytes_[at_ + i]);
        at_ += bytes;
        return value;
    }
    std::uint32_t Read32() { return std::uint32_t(Read(4)); }
    std::uint32_t Read16() { return std::uint32_t(Read(2)); }
    std::uint32_t Read8() { return std::uint32_t(Read(1)); }
    void Skip(qsizetype bytes)
    {
        if (bytes < 0 || Left() < bytes)
            failed_ = true;
        else
            at_ += bytes;
    }
    // Reads a NUL-terminated string whose NUL must lie before `end`; the cursor then sits just
    // past the NUL.
    QByteArray String()
    {
        const qsizetype zero = bytes_.indexOf('\0', at_);
        if (zero < 0 || zero >= end_) {
            failed_ = true;
            return {};
        }
        QByteArray text = bytes_.mid(at_, zero - at_);
        at_ = zero + 1;
        return text;
    }

    // The next child box: its type and a reader over its content; no value
    // at the end.
    struct Child {
        std::uint32_t Type;
        qsizetype Begin;  // of the content
        qsizetype End;
    };
    // Reads a box header: a 32-bit size and a type, where size 1 means a 64-bit size follows and
    // size 0 means the box runs to the end of the range. The size must cover its own header and
    // fit in what is left. Starting at 100 with size 24, the child spans 108..124 and the cursor
    // moves to 124. A bad header returns no value just as the end does; only Failed tells them
    // apart.
    std::optional<Child> NextChild()
    {
        if (Left() < 8)
            return std::nullopt;
        const qsizetype start = at_;
        std::uint64_t size = Read32();
        const std::uint32_t type = Read32();
        if (size == 1)
            size = Read(8);
        else if (size == 0)
            size = std::uint64_t(end_ - start);
        const qsizetype header = at_ - start;
        if (failed_ || size < std::uint64_t(header) || size > std::uint64_t(end_ - start)) {
            failed_ = true;
            return std::nullopt;
        }
        at_ = start + qsizetype(size);
        return Child{type, start + header, start + qsizetype(size)};
    }

    // The child reader has its own failure flag, so damage inside a child does not mark the
    // parent; each caller checks the child itself.
    BoxBytes Inside(const Child& child) const { return BoxBytes(bytes_, child.Begin, child.End); }

private:
    // A reference: the array must outlive this reader and every reader made by Inside.
    const QByteArray& bytes_;
    qsizetype at_;
    qsizetype end_;
    bool failed_ = false;
};

// Holds references to the path and the box bytes, which ReadHeifLayout keeps alive for the whole
// read; `metaOffset` is the file offset of the box content, so a position in `meta` plus it is a
// file offset.
class LayoutReader {
public:
    LayoutReader(const QString& path, const QByteArray& meta, qint64 metaOffset)
        : path_(path), meta_(meta), metaOffset_(metaOffset)
    {
    }

    // 'ipco' children are kept in order because associations name them by 1-based index.
    // Associations and locations are applied only after every child has been seen.
    HeifLayout Read()
    {
        BoxBytes box(meta_, 0, meta_.size());
        box.Skip(4);  // version and flags
        std::vector<BoxBytes::Child> properties;
        std::optional<BoxBytes::Child> ipma;
        while (const auto child = box.NextChild()) {
            BoxBytes content = box.Inside(*child);
            switch (child->Type) {
            case FourCc("pitm"): ReadPrimary(content); break;
            case FourCc("iinf"): ReadItemInfo(content); break;
            case FourCc("iloc"): ReadLocations(content); break;
            case FourCc("iref"): ReadReferences(content); break;
            case FourCc("idat"):
                // The 'idat' content's file offset; construction method 1 extents are relative to
                // it.
                layout_.IdatOffset = metaOffset_ + child->Begin;
                layout_.IdatSize = std::uint64_t(child->End - child->Begin);
                break;
            case FourCc("iprp"):
                while (const auto part = content.NextChild()) {
                    BoxBytes inner = content.Inside(*part);
                    if (part->Type == FourCc("ipco")) {
                        while (const auto property = inner.NextChild())
                            properties.push_back(*property);
                        Check(inner);
                    } else if (part->Type == FourCc("ipma") && !ipma) {
                        ipma = *part;
                    }
                }
                Check(content);
                break;
            default: break;
            }
        }
        // A failed NextChild ends the loop just as the end of the box does, so this check is what
        // turns a damaged header into a thrown failure.
        Check(box);
        ApplyLocations();
        if (ipma) {
            // Child positions index into the whole of `meta_`, so any reader over those bytes can
            // open the saved 'ipma'.
            BoxBytes content = box.Inside(*ipma);
            ReadAssociations(content, properties);
        }
        // The primary ID must belong to an item that a version 2 or later 'infe' declared.
        if (!layout_.Find(layout_.Primary))
            Fail(TPictureFailureKind::Damaged, QStringLiteral("no primary image"));
        return std::move(layout_);
    }

private:
    // Every layout failure leaves through this throw; it never returns.
    [[noreturn]] void Fail(TPictureFailureKind kind, const QString& reason) const
    {
        throw PictureReadError(path_, kind, reason);
    }
    void Check(const BoxBytes& bytes) const
    {
        if (bytes.Failed())
            Fail(TPictureFailureKind::Damaged, QStringLiteral("damaged HEIF item boxes"));
    }

    void ReadPrimary(BoxBytes& box)
    {
        const std::uint32_t version = box.Read8();
        box.Skip(3);
        // Version 0 stores the item ID in 16 bits, later versions in 32.
        layout_.Primary = version == 0 ? box.Read16() : box.Read32();
        Check(box);
    }

    void ReadItemInfo(BoxBytes& box)
    {
        const std::uint32_t version = box.Read8();
        box.Skip(3);
        // The entry count is skipped; entries are found by walking the child boxes instead.
        box.Skip(version == 0 ? 2 : 4);
        while (const auto child = box.NextChild()) {
            if (child->Type != FourCc("infe"))
                continue;
            BoxBytes entry = box.Inside(*child);
            const std::uint32_t entryVersion = entry.Read8();
            // The 3 flag bytes follow the version byte, and the last of them, at At() + 2, holds
            // bit 0, the hidden flag; FlagsOffset keeps its file offset.
            const qsizetype flagsAt = entry.At() + 2;
            const std::uint32_t flags = entry.Read(3);
            if (entryVersion < 2)
                continue;  // no item type: not an image
            const std::uint32_t id = entryVersion == 2 ? entry.Read16() : entry.Read32();
            entry.Skip(2);
            const std::uint32_t type = entry.Read32();
            Check(entry);
            // operator[] creates the item or reuses it, so a repeated ID takes the later entry's
            // type and flags.
            HeifLayout::Item& item = layout_.Items[id];
            item.Type = type;
            item.Hidden = (flags & 1) != 0;
            item.FlagsOffset = metaOffset_ + flagsAt;
        }
        Check(box);
    }

    // The two size nibbles give the byte widths of extent offsets and lengths, and the next byte
    // gives the base offset width and, for versions 1 and 2 only, the extent index width. A width
    // of 0 reads as the value 0.
    void ReadLocations(BoxBytes& box)
    {
        const std::uint32_t version = box.Read8();
        box.Skip(3);
        const std::uint32_t sizes = box.Read8();
        const int offsetSize = int(sizes >> 4), lengthSize = int(sizes & 15);
        const std::uint32_t more = box.Read8();
        const int baseOffsetSize = int(more >> 4);
        const int indexSize = (version == 1 || version == 2) ? int(more & 15) : 0;
        const std::uint32_t count = version < 2 ? box.Read16() : box.Read32();
        // The loop stops at the first short read; the Check after it then throws.
        for (std::uint32_t i = 0; i < count && !box.Failed(); ++i) {
            const std::uint32_t id = version < 2 ? box.Read16() : box.Read32();
            int construction = 0;
            if (version == 1 || version == 2)
                construction = int(box.Read16() & 15);
            box.Skip(2);  // data reference index
            const std::uint64_t base = box.Read(baseOffsetSize);
            const std::uint32_t extents = box.Read16();
            std::vector<std::pair<std::uint64_t, std::uint64_t>> list;
            for (std::uint32_t e = 0; e < extents && !box.Failed(); ++e) {
                box.Read(indexSize);
                const std::uint64_t offset = box.Read(offsetSize);
                const std::uint64_t length = box.Read(lengthSize);
                list.emplace_back(base + offset, length);
            }
            // Kept by ID until ApplyLocations; a repeated ID keeps only its last entry.
            located_[id] = {construction, std::move(list)};
        }
        Check(box);
    }

    // Each child box's type is the reference type, followed by the source ID, a count and the
    // target IDs, all 16-bit for version 0 and 32-bit otherwise.
    void ReadReferences(BoxBytes& box)
    {
        const std::uint32_t version = box.Read8();
        box.Skip(3);
        while (const auto child = box.NextChild()) {
            BoxBytes reference = box.Inside(*child);
            const std::uint32_t from = version == 0 ? reference.Read16() : reference.Read32();
            const std::uint32_t count = reference.Read16();
            // operator[] appends, so several boxes of one type from one item merge into a single
            // target list.
            std::vector<std::uint32_t>& to = layout_.References[child->Type][from];
            for (std::uint32_t i = 0; i < count && !reference.Failed(); ++i)
                to.push_back(version == 0 ? reference.Read16() : reference.Read32());
            Check(reference);
        }
        Check(box);
    }

    // Flags bit 0 selects 2-byte indices with 15 usable bits, otherwise 1-byte with 7; the high
    // bit is masked off. With 1-byte indices, 0x83 gives index 3 and so properties[2]. Index 0, an
    // index past the list and an unknown item are all read and skipped.
    void ReadAssociations(BoxBytes& box, const std::vector<BoxBytes::Child>& properties)
    {
        const std::uint32_t version = box.Read8();
        const std::uint32_t flags = box.Read(3);
        const std::uint32_t count = box.Read32();
        for (std::uint32_t i = 0; i < count && !box.Failed(); ++i) {
            const std::uint32_t id = version < 1 ? box.Read16() : box.Read32();
            const std::uint32_t associations = box.Read8();
            HeifLayout::Item* item = nullptr;
            if (const auto found = layout_.Items.find(id); found != layout_.Items.end())
                item = &found->second;
            for (std::uint32_t a = 0; a < associations && !box.Failed(); ++a) {
                const std::uint32_t index = (flags & 1) ? (box.Read16() & 0x7FFF) : (box.Read8() & 0x7F);
                if (item && index > 0 && index <= properties.size())
                    ApplyProperty(*item, properties[index - 1]);
            }
        }
        Check(box);
    }

    // Reads the property's content afresh from `meta_`; properties apply in association order, so
    // for a field set by several of them the last one wins.
    void ApplyProperty(HeifLayout::Item& item, const BoxBytes::Child& property)
    {
        BoxBytes bytes(meta_, property.Begin, property.End);
        switch (property.Type) {
        case FourCc("ispe"): {
            bytes.Skip(4);
            const std::uint32_t width = bytes.Read32(), height = bytes.Read32();
            Check(bytes);
            // Sides beyond int are no size the reader takes: kept as the
            // largest int so the size checks refuse them.
            const auto side = [](std::uint32_t value) { return int(std::min<std::uint32_t>(value, 0x7FFFFFFF)); };
            item.StatedSize = QSize(side(width), side(height));
            break;
        }
        case FourCc("hvcC"): {
            bytes.Skip(17);
            // The byte after the first 17 holds the luma bit depth less 8 in its low 3 bits: 0x02
            // gives 10 bits.
            const std::uint32_t luma = bytes.Read8();
            if (!bytes.Failed())
                item.LumaBits = int(luma & 7) + 8;
            bytes.Skip(3);
            // The low 2 bits are the NAL length size less one: 3 gives 4-byte lengths.
            item.NalLengthSize = int(bytes.Read8() & 3) + 1;
            const std::uint32_t arrays = bytes.Read8();
            QByteArray headers;
            for (std::uint32_t a = 0; a < arrays && !bytes.Failed(); ++a) {
                bytes.Read8();  // completeness and NAL unit type
                const std::uint32_t units = bytes.Read16();
                for (std::uint32_t u = 0; u < units && !bytes.Failed(); ++u) {
                    const std::uint32_t size = bytes.Read16();
                    const qsizetype at = bytes.At();
                    bytes.Skip(size);
                    if (bytes.Failed())
                        break;
                    // Writes each parameter set's length as 4 big-endian bytes ahead of its bytes:
                    // a size of 24 writes 00 00 00 18.
                    for (int shift = 24; shift >= 0; shift -= 8)
                        headers.append(char(size >> shift));
                    headers.append(meta_.constData() + at, size);
                }
            }
            // A damaged configuration leaves no headers, and the decoder then
            // finds no picture.
            item.HevcHeaders = bytes.Failed() ? QByteArray() : headers;
            break;
        }
        case FourCc("colr"): {
            // Only 'nclx' descriptions are read; any other colour type leaves Colour as it was.
            if (bytes.Read32() != FourCc("nclx"))
                break;
            HeifLayout::Nclx nclx;
            nclx.Primaries = int(bytes.Read16());
            nclx.Transfer = int(bytes.Read16());
            nclx.Matrix = int(bytes.Read16());
            nclx.FullRange = (bytes.Read8() & 0x80) != 0;
            // Colour is set only when all four fields were read.
            if (!bytes.Failed())
                item.Colour = nclx;
            break;
        }
        case FourCc("pixi"): {
            bytes.Skip(4);
            // Skips version and flags; when at least one channel is listed, the first channel's
            // bit depth is taken.
            if (bytes.Read8() >= 1) {
                const std::uint32_t bits = bytes.Read8();
                if (!bytes.Failed())
                    item.LumaBits = int(bits);
            }
            break;
        }
        case FourCc("auxC"): {
            bytes.Skip(4);
            const QByteArray type = bytes.String();
            // The whole type string is compared, so any other auxiliary type sets AlphaAuxiliary
            // back to false, even after an earlier 'auxC' set it.
            item.AlphaAuxiliary = type == "urn:mpeg:hevc:2015:auxid:1" || type == "urn:mpeg:avc:2015:auxid:1" ||
                                  type == "urn:mpeg:mpegB:cicp:systems:auxiliary:alpha";
            break;
        }
        case FourCc("irot"):
            // The low 2 bits are quarter turns, 0 to 3.
            item.Transforms.push_back({HeifLayout::Transform::Rotate, int(bytes.Read8() & 3), {}});
            Check(bytes);
            break;
        case FourCc("imir"):
            item.Transforms.push_back({HeifLayout::Transform::Mirror, int(bytes.Read8() & 1), {}});
            Check(bytes);
            break;
        case FourCc("clap"): {
            HeifLayout::CleanAperture a;
            a.WidthN = bytes.Read32();
            a.WidthD = bytes.Read32();
            a.HeightN = bytes.Read32();
            a.HeightD = bytes.Read32();
            a.HorizontalN = std::int32_t(bytes.Read32());
            a.HorizontalD = bytes.Read32();
            a.VerticalN = std::int32_t(bytes.Read32());
            a.VerticalD = bytes.Read32();
            Check(bytes);
            // Denominators come from unsigned 32-bit fields, so they are never negative and this
            // refuses only zero; numerators are not checked.
            if (a.WidthD <= 0 || a.HeightD <= 0 || a.HorizontalD <= 0 || a.VerticalD <= 0)
                Fail(TPictureFailureKind::Damaged, QStringLiteral("damaged clean aperture"));
            item.Transforms.push_back({HeifLayout::Transform::Crop, 0, a});
            break;
        }
        default: break;
        }
    }

    // Locations and entries may come in either order.
    void ApplyLocations()
    {
        // Locations of IDs that no 'infe' entry declared are dropped.
        for (auto& [id, location] : located_) {
            if (const auto found = layout_.Items.find(id); found != layout_.Items.end()) {
                found->second.Construction = location.first;
                found->second.Extents = std::move(location.second);
            }
        }
    }

private:
    const QString& path_;
    const QByteArray& meta_;
    qint64 metaOffset_;
    HeifLayout layout_;
    // Item ID to construction method and extent list of (file or 'idat' offset, length).
    std::map<std::uint32_t, std::pair<int, std::vector<std::pair<std::uint64_t, std::uint64_t>>>> located_;
};

}  // namespace

// No item for an unknown ID gives null.
const HeifLayout::Item* HeifLayout::Find(std::uint32_t id) const
{
    const auto found = Items.find(id);
    return found == Items.end() ? nullptr : &found->second;
}

// Returns a copy; empty when the type or the source item has no references. `type` must have four
// characters.
std::vector<std::uint32_t> HeifLayout::ReferencesFrom(std::uint32_t from, const char* type) const
{
    const auto byType = References.find(FourCc(type));
    if (byType == References.end())
        return {};
    const auto found = byType->second.find(from);
    return found == byType->second.end() ? std::vector<std::uint32_t>() : found->second;
}

// Sources come in ascending ID order, each once even when it names `to` more than once.
std::vector<std::uint32_t> HeifLayout::ReferencesTo(std::uint32_t to, const char* type) const
{
    std::vector<std::uint32_t> from;
    const auto byType = References.find(FourCc(type));
    if (byType == References.end())
        return from;
    for (const auto& [item, targets] : byType->second)
        if (std::find(targets.begin(), targets.end(), to) != targets.end())
            from.push_back(item);
    return from;
}

HeifLayout ReadHeifLayout(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw PictureReadError(path, TPictureFailureKind::CannotOpen, file.errorString());
    const qint64 fileSize = file.size();
    qint64 at = 0;
    // The top-level boxes up to 'meta': 'ftyp' first, rarely more.
    for (int box = 0; box < 64 && at + 8 <= fileSize; ++box) {
        if (!file.seek(at))
            break;
        // Sixteen bytes cover a header with a 64-bit size; a shorter read still serves a 32-bit
        // one.
        const QByteArray header = file.read(16);
        if (header.size() < 8)
            break;
        BoxBytes bytes(header, 0, header.size());
        std::uint64_t size = bytes.Read32();
        const std::uint32_t type = bytes.Read32();
        if (size == 1)
            size = bytes.Read(8);
        else if (size == 0)
            size = std::uint64_t(fileSize - at);
        const qsizetype headerSize = bytes.At();
        if (bytes.Failed() || size < std::uint64_t(headerSize) || size > std::uint64_t(fileSize - at))
            break;
        if (type == FourCc("meta")) {
            const qint64 content = qint64(size) - headerSize;
            // The size is checked before any allocation, so a box claiming gigabytes fails without
            // reading.
            if (content > kLargestMetaBox)
                throw PictureReadError(path, TPictureFailureKind::Damaged, QStringLiteral("a HEIF item box of %1 bytes").arg(content));
            file.seek(at + headerSize);
            const QByteArray meta = file.read(content);
            if (meta.size() != content)
                throw PictureReadError(path, TPictureFailureKind::Damaged, QStringLiteral("the file ends early"));
            // The content's file offset lets 'idat' and flag positions become file offsets.
            LayoutReader reader(path, meta, at + headerSize);
            HeifLayout layout = reader.Read();
            return layout;
        }
        at += qint64(size);
    }
    throw PictureReadError(path, TPictureFailureKind::Damaged, QStringLiteral("no HEIF item boxes"));
}

std::optional<HeifLayout::Grid> ReadHeifGrid(const QString& path, const HeifLayout& layout, std::uint32_t id)
{
    const HeifLayout::Item* item = layout.Find(id);
    if (!item || item->Extents.empty())
        return std::nullopt;
    // A descriptor is at most 12 bytes; only its first extent is read.
    const auto [offset, length] = item->Extents.front();
    std::uint64_t start = offset;
    // Method 1 offsets are relative to the 'idat' content and must lie within it; methods other
    // than 0 and 1 give no value.
    if (item->Construction == 1) {
        if (layout.IdatOffset < 0 || offset > layout.IdatSize || length > layout.IdatSize - offset)
            return std::nullopt;
        start = std::uint64_t(layout.IdatOffset) + offset;
    } else if (item->Construction != 0) {
        return std::nullopt;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || start > std::uint64_t(file.size()) || !file.seek(qint64(start)))
        return std::nullopt;
    // Reads the extent length but no more than 12 bytes, with a length of 0 taken as 12; a short
    // file leaves fewer bytes, and the reads below fail.
    const QByteArray bytes = file.read(qint64(std::min<std::uint64_t>(length == 0 ? 12 : length, 12)));
    BoxBytes data(bytes, 0, bytes.size());
    data.Read8();  // version
    const std::uint32_t flags = data.Read8();
    HeifLayout::Grid grid;
    // Rows and columns are stored less one: bytes 1 and 2 give a grid of 2 rows by 3 columns.
    grid.Rows = int(data.Read8()) + 1;
    grid.Columns = int(data.Read8()) + 1;
    // Flags bit 0 selects 32-bit output sides; otherwise they are 16-bit, and the descriptor needs
    // 8 bytes.
    const int fieldBytes = (flags & 1) ? 4 : 2;
    const std::uint64_t width = data.Read(fieldBytes), height = data.Read(fieldBytes);
    if (data.Failed())
        return std::nullopt;
    grid.Size = QSize(int(std::min<std::uint64_t>(width, 0x7FFFFFFF)), int(std::min<std::uint64_t>(height, 0x7FFFFFFF)));
    return grid;
}

std::optional<QByteArray> ReadHeifItemData(const QString& path, const HeifLayout& layout, std::uint32_t id,
                                           std::uint64_t largest)
{
    const HeifLayout::Item* item = layout.Find(id);
    if (!item || item->Extents.empty() || (item->Construction != 0 && item->Construction != 1))
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const std::uint64_t fileSize = std::uint64_t(file.size());
    std::uint64_t total = 0;
    // The first pass only checks that each extent fits and sums the sizes, so nothing is allocated
    // for data larger than `largest`.
    for (const auto& [offset, length] : item->Extents) {
        // A length of 0 reaches to the end of the file (or the 'idat' box).
        const std::uint64_t end = item->Construction == 1 ? layout.IdatSize : fileSize;
        if (offset > end || length > end - offset)
            return std::nullopt;
        // With a file of 1000 bytes, offset 900 and length 0 count as 100 bytes.
        total += length == 0 ? end - offset : length;
        if (total > largest)
            return std::nullopt;
    }
    QByteArray data;
    try {
        // An allocation that cannot be met gives no value instead of throwing.
        data.reserve(qsizetype(total));
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    for (const auto& [offset, length] : item->Extents) {
        const std::uint64_t base = item->Construction == 1 ? std::uint64_t(layout.IdatOffset) : 0;
        const std::uint64_t end = item->Construction == 1 ? layout.IdatSize : fileSize;
        const std::uint64_t size = length == 0 ? end - offset : length;
        // A method 1 item with no 'idat' box passes the first pass when its extents are empty
        // ranges at offset 0, since IdatSize is then 0; this check refuses it.
        if ((item->Construction == 1 && layout.IdatOffset < 0) || !file.seek(qint64(base + offset)))
            return std::nullopt;
        const QByteArray part = file.read(qint64(size));
        // A short read, such as a file truncated since the layout was read, gives no value.
        if (std::uint64_t(part.size()) != size)
            return std::nullopt;
        data.append(part);
    }
    return data;
}

}  // namespace imagesaver::picture
