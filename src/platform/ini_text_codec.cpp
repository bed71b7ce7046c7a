/*
 * Converts between the byte forms an INI file may use and QString. It detects and decodes each
 * field as UTF-8 or Windows-1252, encodes Windows-1252 with a failure result, and converts whole
 * UTF-16 files to UTF-8 and back. One table serves both decoding and encoding of the bytes 0x80 to
 * 0x9F.
 */
#include "platform/ini_text_codec.h"

#include <QStringDecoder>

namespace imagesaver::platform {

namespace {

// The characters Windows-1252 puts at the bytes 0x80 to 0x9F; every other
// byte stands for the Unicode character of the same number.
const char16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

}  // namespace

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
        // The lead byte sets the number of continuation bytes and the smallest code point that
        // length may carry. A lead of 0xC0 or 0xC1 can reach at most 0x7F, below min, so these
        // overlong forms fail.
        if ((c & 0xE0) == 0xC0) {
            extra = 1, min = 0x80, cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2, min = 0x800, cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3, min = 0x10000, cp = c & 0x07;
        } else {
            // A lone continuation byte or a lead of 0xF8 and above cannot start a sequence.
            return false;
        }
        // size - i <= extra means fewer than extra bytes follow, so a sequence cut off at the end
        // fails.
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

QString DecodeWindows1252(const char* data, qsizetype size)
{
    // Each byte becomes exactly one character, so the text has the byte count as its length.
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
        // Characters below 0x80 and from 0xA0 to 0xFF are stored as their own byte; any other
        // character must be found in the table. Characters beyond U+FFFF arrive as surrogate
        // units, which the table never holds, so they make the whole encoding fail.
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

std::optional<TUtf16Order> Utf16OrderOf(const QByteArray& bytes)
{
    // A mark needs two bytes, so shorter input is never UTF-16.
    if (bytes.size() < 2)
        return std::nullopt;
    const auto first = static_cast<unsigned char>(bytes[0]);
    const auto second = static_cast<unsigned char>(bytes[1]);
    if (first == 0xFF && second == 0xFE)
        return TUtf16Order::LittleEndian;
    if (first == 0xFE && second == 0xFF)
        return TUtf16Order::BigEndian;
    return std::nullopt;
}

QByteArray Utf16ToUtf8(const QByteArray& bytes, TUtf16Order order)
{
    const auto byteAt = [&](qsizetype i) { return static_cast<unsigned char>(bytes[i]); };
    // low is the offset of the low byte within each two-byte unit: 0 for little-endian and 1 for
    // big-endian. The big-endian bytes 12 34 give lo 0x34 and hi 0x12, the unit 0x1234.
    const int low = order == TUtf16Order::BigEndian ? 1 : 0;
    // The two mark bytes are skipped, and the integer division leaves out an odd last byte.
    const qsizetype units = (bytes.size() - 2) / 2;
    QString text(units, Qt::Uninitialized);
    for (qsizetype i = 0; i < units; ++i) {
        const unsigned lo = byteAt(2 + 2 * i + low);
        const unsigned hi = byteAt(2 + 2 * i + 1 - low);
        text[i] = QChar(static_cast<char16_t>(lo | (hi << 8)));
    }
    return text.toUtf8();
}

QByteArray Utf8ToUtf16(const QByteArray& utf8, TUtf16Order order)
{
    const bool bigEndian = order == TUtf16Order::BigEndian;
    const QString text = QString::fromUtf8(utf8);
    QByteArray out;
    out.reserve(2 + text.size() * 2);
    const char mark[2] = {'\xFF', '\xFE'};
    // mark holds FF FE; big-endian output writes it reversed, as FE FF.
    out.append(mark[bigEndian ? 1 : 0]).append(mark[bigEndian ? 0 : 1]);
    // Each UTF-16 code unit is written as two bytes in the chosen order, surrogate pairs unit by
    // unit.
    for (QChar ch : text) {
        const char low = static_cast<char>(ch.unicode() & 0xFF);
        const char high = static_cast<char>(ch.unicode() >> 8);
        out.append(bigEndian ? high : low).append(bigEndian ? low : high);
    }
    return out;
}

}  // namespace imagesaver::platform
