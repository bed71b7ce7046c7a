#include "platform/ini_document.h"

#include "platform/regular_file.h"

#include <QFileInfo>
#include <QStringDecoder>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace imagesaver::platform {

namespace {

// A hostile file may name millions of sections or keys; the indexes stop
// growing at these counts (far beyond any real settings file) so memory stays
// bounded. Later sections still end the ones before them.
constexpr int kMaxSections = 65536;
constexpr int kMaxKeysPerSection = 262144;

const char16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v'; }
bool IsLineBreak(char c) { return c == '\r' || c == '\n'; }

bool IsValidUtf8(const char* data, qsizetype size)
{
    const auto* s = reinterpret_cast<const unsigned char*>(data);
    qsizetype i = 0;
    while (i < size) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int extra;
        char32_t min;
        char32_t cp;
        if ((c & 0xE0) == 0xC0) {
            extra = 1, min = 0x80, cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2, min = 0x800, cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3, min = 0x10000, cp = c & 0x07;
        } else {
            return false;
        }
        if (size - i <= extra)
            return false;
        for (int k = 1; k <= extra; ++k) {
            if ((s[i + k] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

bool IsAscii(const char* data, qsizetype size)
{
    for (qsizetype i = 0; i < size; ++i)
        if (static_cast<unsigned char>(data[i]) >= 0x80)
            return false;
    return true;
}

qsizetype LineEnd(const char* d, qsizetype n, qsizetype pos)
{
    while (pos < n && !IsLineBreak(d[pos]))
        ++pos;
    return pos;
}

qsizetype NextLineStart(const char* d, qsizetype n, qsizetype end)
{
    if (end >= n)
        return n;
    if (d[end] == '\r' && end + 1 < n && d[end + 1] == '\n')
        return end + 2;
    return end + 1;
}

// [begin, end) without blanks at both ends and cut at the first NUL.
void Trim(const char* d, qsizetype& begin, qsizetype& end)
{
    if (const void* nul = std::memchr(d + begin, '\0', static_cast<size_t>(end - begin)))
        end = static_cast<const char*>(nul) - d;
    while (begin < end && IsBlank(d[begin]))
        ++begin;
    while (end > begin && IsBlank(d[end - 1]))
        --end;
}

// A section or key asked for loses the spaces around it (tabs stay, so "k\t"
// never matches a key "k"), as with the Windows profile functions.
QString StripSpaces(const QString& name)
{
    qsizetype begin = 0, end = name.size();
    while (begin < end && name[begin] == QLatin1Char(' '))
        ++begin;
    while (end > begin && name[end - 1] == QLatin1Char(' '))
        --end;
    return name.mid(begin, end - begin);
}

QString Fold(const QString& name) { return name.toCaseFolded(); }
QString FoldQuery(const QString& name) { return StripSpaces(name).toCaseFolded(); }

}  // namespace

QString DecodeWindows1252(const char* data, qsizetype size)
{
    QString text(size, Qt::Uninitialized);
    QChar* out = text.data();
    for (qsizetype i = 0; i < size; ++i) {
        const auto c = static_cast<unsigned char>(data[i]);
        out[i] = (c >= 0x80 && c < 0xA0) ? QChar(kWindows1252High[c - 0x80]) : QChar(c);
    }
    return text;
}

std::optional<QByteArray> EncodeWindows1252(const QString& text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (QChar ch : text) {
        const char16_t u = ch.unicode();
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            bytes.append(static_cast<char>(u));
            continue;
        }
        int found = -1;
        for (int k = 0; k < 32; ++k)
            if (kWindows1252High[k] == u)
                found = k;
        if (found < 0)
            return std::nullopt;
        bytes.append(static_cast<char>(0x80 + found));
    }
    return bytes;
}

QString DecodeIniText(const char* data, qsizetype size)
{
    if (IsValidUtf8(data, size)) {
        // QString::fromUtf8 would drop a leading U+FEFF; a value that starts
        // with one must read back as it was written.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        return decoder.decode(QByteArrayView(data, size));
    }
    return DecodeWindows1252(data, size);
}

struct TIniDocument::Index {
    struct Section {
        qsizetype BodyStart;  // first line after the header
        qsizetype End;        // start of the next header line, or the file's end
    };
    struct KeyLine {
        qsizetype LineStart;
        qsizetype Equals;  // position of the first "="
        qsizetype LineEnd;
    };
    struct Keys {
        QHash<QString, KeyLine> ByName;  // folded name -> first line
        QStringList Order;
    };
    QHash<QString, Section> Sections;  // folded name -> first occurrence
    bool SectionsTruncated = false;       // more names than the index holds
    QHash<QString, bool> Searched;        // names looked up beyond the index
    QHash<QString, Keys> KeysBySection;  // built on first use
    QByteArray LineBreak = QByteArrayLiteral("\r\n");
    int FileIsUtf8 = -1;  // unknown until a write needs it

    // A section the index has no room for is searched for once by a scan.
    void FindBeyondIndex(const QByteArray& bytes, const QString& folded)
    {
        if (!SectionsTruncated || Sections.contains(folded) || Searched.contains(folded))
            return;
        Searched.insert(folded, true);
        const char* d = bytes.constData();
        const qsizetype n = bytes.size();
        Section* open = nullptr;
        for (qsizetype pos = 0; pos < n;) {
            const qsizetype end = LineEnd(d, n, pos);
            const qsizetype next = NextLineStart(d, n, end);
            qsizetype begin = pos;
            while (begin < end && IsBlank(d[begin]))
                ++begin;
            if (begin < end && d[begin] == '[') {
                if (open) {
                    open->End = pos;
                    return;
                }
                qsizetype nameBegin = begin + 1, nameEnd = nameBegin;
                while (nameEnd < end && d[nameEnd] != ']')
                    ++nameEnd;
                Trim(d, nameBegin, nameEnd);
                if (Fold(DecodeIniText(d + nameBegin, nameEnd - nameBegin)) == folded)
                    open = &Sections.insert(folded, Section{next, n}).value();
            }
            pos = next;
        }
    }

    const Keys* KeysOf(const QByteArray& bytes, const QString& folded)
    {
        FindBeyondIndex(bytes, folded);
        const auto section = Sections.constFind(folded);
        if (section == Sections.constEnd())
            return nullptr;
        auto cached = KeysBySection.find(folded);
        if (cached != KeysBySection.end())
            return &cached.value();
        Keys keys;
        const char* d = bytes.constData();
        const qsizetype n = section->End;
        for (qsizetype pos = section->BodyStart; pos < n;) {
            const qsizetype end = LineEnd(d, n, pos);
            qsizetype begin = pos;
            while (begin < end && IsBlank(d[begin]))
                ++begin;
            if (begin < end && d[begin] != ';') {
                if (const void* eq = std::memchr(d + begin, '=', static_cast<size_t>(end - begin))) {
                    const qsizetype equals = static_cast<const char*>(eq) - d;
                    qsizetype keyBegin = begin, keyEnd = equals;
                    Trim(d, keyBegin, keyEnd);
                    if (keyEnd > keyBegin && keys.ByName.size() < kMaxKeysPerSection) {
                        const QString name = DecodeIniText(d + keyBegin, keyEnd - keyBegin);
                        const QString folded = Fold(name);
                        if (!keys.ByName.contains(folded)) {
                            keys.ByName.insert(folded, KeyLine{pos, equals, end});
                            keys.Order.append(name);
                        }
                    }
                }
            }
            pos = NextLineStart(d, bytes.size(), end);
        }
        return &KeysBySection.insert(folded, std::move(keys)).value();
    }
};

TIniDocument::TIniDocument() : index_(std::make_unique<Index>()) {}

TIniDocument::TIniDocument(QByteArray bytes) : bytes_(std::move(bytes))
{
    const auto byteAt = [&](qsizetype i) { return static_cast<unsigned char>(bytes_[i]); };
    const bool littleEndian = bytes_.size() >= 2 && byteAt(0) == 0xFF && byteAt(1) == 0xFE;
    const bool bigEndian = bytes_.size() >= 2 && byteAt(0) == 0xFE && byteAt(1) == 0xFF;
    if (littleEndian || bigEndian) {
        utf16_ = true;
        bigEndian_ = bigEndian;
        const int low = bigEndian ? 1 : 0;
        const qsizetype units = (bytes_.size() - 2) / 2;
        QString text(units, Qt::Uninitialized);
        for (qsizetype i = 0; i < units; ++i) {
            const unsigned lo = byteAt(2 + 2 * i + low);
            const unsigned hi = byteAt(2 + 2 * i + 1 - low);
            text[i] = QChar(static_cast<char16_t>(lo | (hi << 8)));
        }
        const QByteArray original = std::move(bytes_);
        bytes_ = text.toUtf8();
        writable_ = Bytes() == original;
    }
    Parse();
}

TIniDocument::~TIniDocument() = default;
TIniDocument::TIniDocument(TIniDocument&&) noexcept = default;
TIniDocument& TIniDocument::operator=(TIniDocument&&) noexcept = default;

std::optional<TIniDocument> TIniDocument::Load(const QString& path, QString* error)
{
    std::optional<QByteArray> bytes = ReadRegularFile(path, kMaxFileSize, error);
    if (!bytes)
        return std::nullopt;
    return TIniDocument(std::move(*bytes));
}

void TIniDocument::Parse()
{
    index_ = std::make_unique<Index>();
    const char* d = bytes_.constData();
    const qsizetype n = bytes_.size();
    bool lineBreakSeen = false;
    Index::Section* open = nullptr;
    for (qsizetype pos = 0; pos < n;) {
        const qsizetype end = LineEnd(d, n, pos);
        if (!lineBreakSeen && end < n) {
            lineBreakSeen = true;
            index_->LineBreak = (d[end] == '\r' && end + 1 < n && d[end + 1] == '\n')
                                    ? QByteArrayLiteral("\r\n")
                                    : QByteArray(1, d[end]);
        }
        const qsizetype next = NextLineStart(d, n, end);
        qsizetype begin = pos;
        while (begin < end && IsBlank(d[begin]))
            ++begin;
        if (begin < end && d[begin] == '[') {
            if (open)
                open->End = pos;
            open = nullptr;
            qsizetype nameBegin = begin + 1;
            qsizetype nameEnd = nameBegin;
            while (nameEnd < end && d[nameEnd] != ']')
                ++nameEnd;
            Trim(d, nameBegin, nameEnd);
            const QString folded = Fold(DecodeIniText(d + nameBegin, nameEnd - nameBegin));
            if (!index_->Sections.contains(folded)) {
                if (index_->Sections.size() < kMaxSections)
                    open = &index_->Sections.insert(folded, Index::Section{next, n}).value();
                else
                    index_->SectionsTruncated = true;
            }
        }
        pos = next;
    }
    if (open)
        open->End = n;
}

bool TIniDocument::HasSection(const QString& section) const
{
    const QString folded = FoldQuery(section);
    index_->FindBeyondIndex(bytes_, folded);
    return index_->Sections.contains(folded);
}

std::optional<QString> TIniDocument::Value(const QString& section, const QString& key) const
{
    const Index::Keys* keys = index_->KeysOf(bytes_, FoldQuery(section));
    if (!keys)
        return std::nullopt;
    const auto line = keys->ByName.constFind(FoldQuery(key));
    if (line == keys->ByName.constEnd())
        return std::nullopt;
    const char* d = bytes_.constData();
    qsizetype begin = line->Equals + 1, end = line->LineEnd;
    Trim(d, begin, end);
    if (end - begin >= 2 && (d[begin] == '"' || d[begin] == '\'') && d[end - 1] == d[begin]) {
        ++begin;
        --end;
    }
    return DecodeIniText(d + begin, end - begin);
}

QStringList TIniDocument::Keys(const QString& section) const
{
    const Index::Keys* keys = index_->KeysOf(bytes_, FoldQuery(section));
    return keys ? keys->Order : QStringList();
}

QByteArray TIniDocument::Bytes() const
{
    if (!utf16_)
        return bytes_;
    const QString text = QString::fromUtf8(bytes_);
    QByteArray out;
    out.reserve(2 + text.size() * 2);
    const char lo[2] = {'\xFF', '\xFE'};
    out.append(lo[bigEndian_ ? 1 : 0]).append(lo[bigEndian_ ? 0 : 1]);
    for (QChar ch : text) {
        const char low = static_cast<char>(ch.unicode() & 0xFF);
        const char high = static_cast<char>(ch.unicode() >> 8);
        out.append(bigEndian_ ? high : low).append(bigEndian_ ? low : high);
    }
    return out;
}

bool TIniDocument::Writable() const { return writable_; }

bool TIniDocument::SetValue(const QString& sectionIn, const QString& keyIn, const QString& value,
                            QString* error)
{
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
    if (hasLineBreakOrNul(section) || section.contains(QLatin1Char(']')) || isPadded(section))
        return refuse(QStringLiteral("section name \"%1\" cannot be stored").arg(section));
    if (hasLineBreakOrNul(key) || key.contains(QLatin1Char('=')) || isPadded(key)
        || key.startsWith(QLatin1Char(';')) || key.startsWith(QLatin1Char('[')))
        return refuse(QStringLiteral("key name \"%1\" cannot be stored").arg(key));
    if (hasLineBreakOrNul(value))
        return refuse(QStringLiteral("the value of \"%1\" holds a line break").arg(key));

    // Text goes out in the encoding it came in: a value keeps the encoding of
    // the value it replaces; new or plain-ASCII text follows the file.
    auto fileIsUtf8 = [&] {
        if (index_->FileIsUtf8 < 0)
            index_->FileIsUtf8 = utf16_ || IsValidUtf8(bytes_.constData(), bytes_.size());
        return index_->FileIsUtf8 == 1;
    };
    // Whatever is written must read back as the same text: Windows-1252
    // bytes that happen to form valid UTF-8 ("\u00dc\u2013" is DC 96) would
    // read as other characters, and a path so changed names another folder.
    QString inexact;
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

    const QString foldedSection = Fold(section);
    const Index::Keys* keys = index_->KeysOf(bytes_, foldedSection);
    const QByteArray& lineBreak = index_->LineBreak;
    if (keys) {
        const auto line = keys->ByName.constFind(Fold(key));
        if (line != keys->ByName.constEnd()) {
            const qsizetype begin = line->Equals + 1;
            const qsizetype length = line->LineEnd - begin;
            const char* old = bytes_.constData() + begin;
            const int hint = IsAscii(old, length) ? -1 : IsValidUtf8(old, length) ? 1 : 0;
            const QByteArray encoded = encode(value, hint);
            if (!inexact.isEmpty())
                return refuseInexact();
            bytes_.replace(begin, length, encoded);
        } else {
            const Index::Section& body = index_->Sections[foldedSection];
            const char* d = bytes_.constData();
            qsizetype insertAt = body.BodyStart;
            for (qsizetype pos = body.BodyStart; pos < body.End;) {
                const qsizetype end = LineEnd(d, body.End, pos);
                const qsizetype next = NextLineStart(d, bytes_.size(), end);
                qsizetype b = pos, e = end;
                Trim(d, b, e);
                if (e > b)
                    insertAt = next;
                pos = next;
            }
            QByteArray text;
            if (insertAt > 0 && !IsLineBreak(bytes_[insertAt - 1]))
                text += lineBreak;
            text += encode(key, -1) + '=' + encode(value, -1) + lineBreak;
            if (!inexact.isEmpty())
                return refuseInexact();
            bytes_.insert(insertAt, text);
        }
    } else {
        QByteArray text;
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
    const Index::Keys* keys = index_->KeysOf(bytes_, foldedSection);
    if (!keys || !keys->ByName.contains(foldedKey))
        return true;
    // Later lines of the same key would count once the first is gone, so
    // every line of it goes, from the last to the first.
    const Index::Section body = index_->Sections.value(foldedSection);
    const char* d = bytes_.constData();
    QList<QPair<qsizetype, qsizetype>> lines;
    for (qsizetype pos = body.BodyStart; pos < body.End;) {
        const qsizetype end = LineEnd(d, body.End, pos);
        const qsizetype next = NextLineStart(d, bytes_.size(), end);
        qsizetype begin = pos;
        while (begin < end && IsBlank(d[begin]))
            ++begin;
        if (begin < end && d[begin] != ';') {
            if (const void* eq = std::memchr(d + begin, '=', static_cast<size_t>(end - begin))) {
                qsizetype keyBegin = begin, keyEnd = static_cast<const char*>(eq) - d;
                Trim(d, keyBegin, keyEnd);
                if (keyEnd > keyBegin && Fold(DecodeIniText(d + keyBegin, keyEnd - keyBegin)) == foldedKey)
                    lines.append({pos, next});
            }
        }
        pos = next;
    }
    for (auto line = lines.crbegin(); line != lines.crend(); ++line)
        bytes_.remove(line->first, line->second - line->first);
    Parse();
    return true;
}

}  // namespace imagesaver::platform
