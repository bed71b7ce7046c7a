/*
 * Holds an INI file as UTF-8 bytes together with a TIniIndex of byte offsets into them, and
 * answers lookups and edits on that pair. Every name asked for is stripped of spaces and
 * case-folded before it reaches the index. Every edit splices bytes_ directly and then calls
 * Parse, which rebuilds the index so that no stale offset survives the change. UTF-16 files are
 * converted to UTF-8 once on construction and converted back only in Bytes, so parsing and editing
 * always see one encoding. Edits are refused outright while writable_ is false.
 */
#include "platform/ini_document.h"

#include "platform/ini_index.h"
#include "platform/ini_lines.h"
#include "platform/regular_file.h"

#include <QList>
#include <QPair>

namespace imagesaver::platform {

namespace {

// Used only to decide whether added text must first end an unterminated last line.
bool IsLineBreak(char c) { return c == '\r' || c == '\n'; }

// A section or key asked for loses the spaces around it (tabs stay, so "k\t"
// never matches a key "k"), as with the Windows profile functions.
QString StripSpaces(const QString& name)
{
    // For "  a b " begin stops at 2 and end at 5, giving "a b". An all-space name ends with begin
    // == end and yields an empty string.
    qsizetype begin = 0, end = name.size();
    while (begin < end && name[begin] == QLatin1Char(' '))
        ++begin;
    while (end > begin && name[end - 1] == QLatin1Char(' '))
        --end;
    return name.mid(begin, end - begin);
}

// Stripping comes before folding, the same order in which the index stores names: they are trimmed
// when read from the line, then folded.
QString FoldQuery(const QString& name) { return FoldIniName(StripSpaces(name)); }

}  // namespace

// An empty document still gets an index, because every lookup dereferences index_ without a null
// check.
TIniDocument::TIniDocument() : index_(std::make_unique<TIniIndex>(bytes_)) {}

TIniDocument::TIniDocument(QByteArray bytes) : bytes_(std::move(bytes))
{
    // utf16_ and bigEndian_ must be set before Bytes() is called below, since Bytes picks its
    // conversion from them. writable_ is true only if converting back reproduces the original
    // bytes exactly. A file with an odd byte count, for instance, loses its last byte in
    // conversion, so it becomes read-only.
    if (const std::optional<TUtf16Order> order = Utf16OrderOf(bytes_)) {
        utf16_ = true;
        bigEndian_ = *order == TUtf16Order::BigEndian;
        const QByteArray original = std::move(bytes_);
        bytes_ = Utf16ToUtf8(original, *order);
        writable_ = Bytes() == original;
    }
    Parse();
}

TIniDocument::~TIniDocument() = default;
TIniDocument::TIniDocument(TIniDocument&&) noexcept = default;
TIniDocument& TIniDocument::operator=(TIniDocument&&) noexcept = default;

std::optional<TIniDocument> TIniDocument::Load(const QString& path, QString* error)
{
    // The size cap and the failure reasons come from ReadRegularFile, which fills error.
    std::optional<QByteArray> bytes = ReadRegularFile(path, kMaxFileSize, error);
    if (!bytes)
        return std::nullopt;
    return TIniDocument(std::move(*bytes));
}

void TIniDocument::Parse()
{
    // Rebuilding the whole index after each edit is what keeps every stored offset valid. The
    // cached UTF-8 verdict is dropped because the bytes it judged have changed.
    index_ = std::make_unique<TIniIndex>(bytes_);
    fileIsUtf8_.reset();
}

bool TIniDocument::HasSection(const QString& section) const
{
    return index_->Section(bytes_, FoldQuery(section)) != nullptr;
}

std::optional<QString> TIniDocument::Value(const QString& section, const QString& key) const
{
    const TIniIndex::TKeys* keys = index_->KeysOf(bytes_, FoldQuery(section));
    if (!keys)
        return std::nullopt;
    const auto line = keys->ByName.constFind(FoldQuery(key));
    if (line == keys->ByName.constEnd())
        return std::nullopt;
    const char* d = bytes_.constData();
    // The value runs from just past the first "=" to the line end. TrimIniField then cuts it at a
    // NUL and removes the blanks around it.
    qsizetype begin = line->Equals + 1, end = line->LineEnd;
    TrimIniField(d, begin, end);
    // Only a matching pair of quotes is removed, and only once. A value written as "x" reads as x,
    // 'x" keeps both marks, and a lone " stays because at least two characters are needed.
    if (end - begin >= 2 && (d[begin] == '"' || d[begin] == '\'') && d[end - 1] == d[begin]) {
        ++begin;
        --end;
    }
    // Each value is decoded on its own, so one line may be UTF-8 and the next Windows-1252.
    return DecodeIniText(d + begin, end - begin);
}

QStringList TIniDocument::Keys(const QString& section) const
{
    const TIniIndex::TKeys* keys = index_->KeysOf(bytes_, FoldQuery(section));
    // Order holds names as written, not folded, so the spelling of each key's first line is
    // returned.
    return keys ? keys->Order : QStringList();
}

QByteArray TIniDocument::Bytes() const
{
    if (!utf16_)
        return bytes_;
    // For UTF-16 documents the conversion runs on every call and always puts a byte order mark of
    // the original order in front.
    return Utf8ToUtf16(bytes_, bigEndian_ ? TUtf16Order::BigEndian : TUtf16Order::LittleEndian);
}

bool TIniDocument::Writable() const { return writable_; }

bool TIniDocument::SetValue(const QString& sectionIn, const QString& keyIn, const QString& value,
                            QString* error)
{
    // Spaces are dropped here just as lookups drop them. Tabs or other blanks left at either end
    // make isPadded refuse the name, because the reader would trim them and the stored name would
    // no longer match.
    const QString section = StripSpaces(sectionIn);
    const QString key = StripSpaces(keyIn);
    auto refuse = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    auto hasLineBreakOrNul = [](const QString& text) {
        return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n'))
               || text.contains(QChar(0));
    };
    auto isPadded = [](const QString& text) {
        return text.isEmpty() || text.front().isSpace() || text.back().isSpace();
    };
    if (!writable_)
        return refuse(QStringLiteral("the file's text cannot be written back unchanged"));
    // A "]" would end the header early and a line break would split it; either would read back as
    // a different name.
    if (hasLineBreakOrNul(section) || section.contains(QLatin1Char(']')) || isPadded(section))
        return refuse(QStringLiteral("section name \"%1\" cannot be stored").arg(section));
    // A "=" would move the split between key and value. A leading ";" or "[" would turn the line
    // into a comment or a header.
    if (hasLineBreakOrNul(key) || key.contains(QLatin1Char('=')) || isPadded(key)
        || key.startsWith(QLatin1Char(';')) || key.startsWith(QLatin1Char('[')))
        return refuse(QStringLiteral("key name \"%1\" cannot be stored").arg(key));
    if (hasLineBreakOrNul(value))
        return refuse(QStringLiteral("the value of \"%1\" holds a line break").arg(key));

    // Text goes out in the encoding it came in: a value keeps the encoding of
    // the value it replaces; new or plain-ASCII text follows the file.
    auto fileIsUtf8 = [&] {
        // The whole file is judged once per parse. UTF-16 text is held as UTF-8, so it counts as
        // UTF-8; any other file counts as UTF-8 only if all its bytes are valid UTF-8.
        if (!fileIsUtf8_)
            fileIsUtf8_ = utf16_ || IsValidUtf8(bytes_.constData(), bytes_.size());
        return *fileIsUtf8_;
    };
    // Whatever is written must read back as the same text: Windows-1252
    // bytes that happen to form valid UTF-8 ("\u00dc\u2013" is DC 96) would
    // read as other characters, and a path so changed names another folder.
    QString inexact;
    // A utf8Hint of 1 forces UTF-8, 0 asks for Windows-1252, and a negative hint defers to the
    // file. When a character has no Windows-1252 byte, the UTF-8 bytes are kept. Each result is
    // decoded again, and the first text that reads back differently is kept in inexact, so the
    // caller can refuse before bytes_ is touched.
    auto encode = [&](const QString& text, int utf8Hint) -> QByteArray {
        const bool utf8 = utf8Hint >= 0 ? utf8Hint == 1 : fileIsUtf8();
        QByteArray bytes = text.toUtf8();
        if (!utf8)
            if (auto cp1252 = EncodeWindows1252(text))
                bytes = std::move(*cp1252);
        if (inexact.isEmpty() && DecodeIniText(bytes.constData(), bytes.size()) != text)
            inexact = text;
        return bytes;
    };
    auto refuseInexact = [&] {
        return refuse(QStringLiteral("\"%1\" cannot be written in this file's Windows-1252 text without "
                                     "reading back changed").arg(inexact));
    };

    const QString foldedSection = FoldIniName(section);
    const TIniIndex::TKeys* keys = index_->KeysOf(bytes_, foldedSection);
    const QByteArray lineBreak = index_->LineBreak();
    if (keys) {
        const auto line = keys->ByName.constFind(FoldIniName(key));
        if (line != keys->ByName.constEnd()) {
            const qsizetype begin = line->Equals + 1;
            const qsizetype length = line->LineEnd - begin;
            const char* old = bytes_.constData() + begin;
            // The old value's bytes pick the encoding. Pure ASCII gives no evidence (-1), valid
            // UTF-8 keeps UTF-8 (1), and anything else is Windows-1252 (0).
            const int hint = IsAscii(old, length) ? -1 : IsValidUtf8(old, length) ? 1 : 0;
            const QByteArray encoded = encode(value, hint);
            if (!inexact.isEmpty())
                return refuseInexact();
            // The whole span after "=" is replaced, so the blanks and quotes around the old value
            // go with it. The key and the line break are untouched.
            bytes_.replace(begin, length, encoded);
        } else {
            // The new line goes after the section's last line with text.
            const TIniIndex::TSection body = *index_->Section(bytes_, foldedSection);
            qsizetype insertAt = body.BodyStart;
            TIniLineReader lines(bytes_, body.BodyStart, body.End);
            // insertAt ends just past the last non-empty line, so blank lines before the next
            // header stay below the new key. In an all-blank body it stays at BodyStart.
            for (TIniLine line; lines.Read(line);)
                if (!line.Empty)
                    insertAt = line.Next;
            QByteArray text;
            // If the last text line had no line break (the file ends mid-line), one is added first
            // so the new key does not join that line.
            if (insertAt > 0 && !IsLineBreak(bytes_[insertAt - 1]))
                text += lineBreak;
            text += encode(key, -1) + '=' + encode(value, -1) + lineBreak;
            if (!inexact.isEmpty())
                return refuseInexact();
            bytes_.insert(insertAt, text);
        }
    } else {
        QByteArray text;
        // The same rule applies at the file's end, so the new header starts on its own line.
        if (!bytes_.isEmpty() && !IsLineBreak(bytes_.back()))
            text += lineBreak;
        text += '[' + encode(section, -1) + ']' + lineBreak + encode(key, -1) + '=' + encode(value, -1)
                + lineBreak;
        if (!inexact.isEmpty())
            return refuseInexact();
        bytes_.append(text);
    }
    Parse();
    return true;
}

bool TIniDocument::RemoveKey(const QString& section, const QString& key, QString* error)
{
    if (!writable_) {
        if (error)
            *error = QStringLiteral("the file's text cannot be written back unchanged");
        return false;
    }
    const QString foldedSection = FoldQuery(section);
    const QString foldedKey = FoldQuery(key);
    const TIniIndex::TKeys* keys = index_->KeysOf(bytes_, foldedSection);
    // A missing section or key counts as success with nothing changed.
    if (!keys || !keys->ByName.contains(foldedKey))
        return true;
    // Later lines of the same key would count once the first is gone, so
    // every line of it goes, from the last to the first.
    const TIniIndex::TSection body = *index_->Section(bytes_, foldedSection);
    QList<QPair<qsizetype, qsizetype>> doomed;
    TIniLineReader lines(bytes_, body.BodyStart, body.End);
    // The raw lines are scanned because the index records only the first line of each name. Empty
    // names are skipped, matching the index.
    for (TIniLine line; lines.Read(line);) {
        if (line.Kind == TIniLine::TKind::Key && line.NameEnd > line.NameBegin
            && FoldIniName(DecodeIniText(bytes_.constData() + line.NameBegin, line.NameEnd - line.NameBegin))
                   == foldedKey)
            doomed.append({line.Start, line.Next});
    }
    // Removing from the last range backwards keeps the earlier recorded offsets valid, since each
    // removal shifts only the bytes after it.
    for (auto line = doomed.crbegin(); line != doomed.crend(); ++line)
        bytes_.remove(line->first, line->second - line->first);
    Parse();
    return true;
}

}  // namespace imagesaver::platform
