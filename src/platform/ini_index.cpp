/*
 * Finds every section header in one pass and maps each folded name to the byte range of its first
 * occurrence. A section's key map is built on first request and cached. Only offsets are stored,
 * so each call is given the text again. Once the section cap is reached, later names are found by
 * a full scan, once per name, and searched_ remembers the names already scanned so that a miss is
 * not scanned again.
 */
#include "platform/ini_index.h"

#include "platform/ini_lines.h"
#include "platform/ini_text_codec.h"

namespace imagesaver::platform {

namespace {

// A hostile file may name millions of sections or keys; the indexes stop
// growing at these counts (far beyond any real settings file) so memory stays
// bounded. Later sections still end the ones before them.
constexpr int kMaxSections = 65536;
constexpr int kMaxKeysPerSection = 262144;

// Names are decoded with the same per-field UTF-8 or Windows-1252 rule as values.
QString NameOf(const QByteArray& text, const TIniLine& line)
{
    return DecodeIniText(text.constData() + line.NameBegin, line.NameEnd - line.NameBegin);
}

}  // namespace

QString FoldIniName(const QString& name) { return name.toCaseFolded(); }

TIniIndex::TIniIndex(const QByteArray& text)
{
    bool lineBreakSeen = false;
    TSection* open = nullptr;
    TIniLineReader lines(text);
    for (TIniLine line; lines.Read(line);) {
        // The first line that ends before the text's end supplies the line break bytes. A text
        // with no break keeps the default CRLF.
        if (!lineBreakSeen && line.End < text.size()) {
            lineBreakSeen = true;
            lineBreak_ = text.mid(line.End, line.Next - line.End);
        }
        if (line.Kind != TIniLine::TKind::Section)
            continue;
        // Every header closes the open section. A repeated name opens nothing, so its later lines
        // belong to no indexed section.
        if (open)
            open->End = line.Start;
        open = nullptr;
        const QString folded = FoldIniName(NameOf(text, line));
        if (!sections_.contains(folded)) {
            if (sections_.size() < kMaxSections)
                open = &sections_.insert(folded, TSection{line.Next, text.size()}).value();
            else
                sectionsTruncated_ = true;
        }
    }
}

// A section the index has no room for is searched for once by a scan.
void TIniIndex::FindBeyondIndex(const QByteArray& text, const QString& folded)
{
    // The scan stops at the header after the match to set that section's End. If the match is the
    // last section, End stays at the text's end.
    if (!sectionsTruncated_ || sections_.contains(folded) || searched_.contains(folded))
        return;
    searched_.insert(folded, true);
    TSection* open = nullptr;
    TIniLineReader lines(text);
    for (TIniLine line; lines.Read(line);) {
        if (line.Kind != TIniLine::TKind::Section)
            continue;
        if (open) {
            open->End = line.Start;
            return;
        }
        if (FoldIniName(NameOf(text, line)) == folded)
            open = &sections_.insert(folded, TSection{line.Next, text.size()}).value();
    }
}

const TIniIndex::TSection* TIniIndex::Section(const QByteArray& text, const QString& folded)
{
    FindBeyondIndex(text, folded);
    const auto section = sections_.constFind(folded);
    return section == sections_.constEnd() ? nullptr : &section.value();
}

const TIniIndex::TKeys* TIniIndex::KeysOf(const QByteArray& text, const QString& folded)
{
    const TSection* section = Section(text, folded);
    if (section == nullptr)
        return nullptr;
    auto cached = keysBySection_.find(folded);
    if (cached != keysBySection_.end())
        return &cached.value();
    TKeys keys;
    TIniLineReader lines(text, section->BodyStart, section->End);
    for (TIniLine line; lines.Read(line);) {
        // Lines with empty names are skipped, and so is every line once the cap is reached, so
        // ByName and Order always hold the same names.
        if (line.Kind != TIniLine::TKind::Key || line.NameEnd == line.NameBegin
            || keys.ByName.size() >= kMaxKeysPerSection)
            continue;
        const QString name = NameOf(text, line);
        const QString foldedName = FoldIniName(name);
        if (!keys.ByName.contains(foldedName)) {
            keys.ByName.insert(foldedName, TKeyLine{line.Start, line.Equals, line.End});
            keys.Order.append(name);
        }
    }
    return &keysBySection_.insert(folded, std::move(keys)).value();
}

}  // namespace imagesaver::platform
