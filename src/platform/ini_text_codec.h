#pragma once
#include <QByteArray>
#include <QString>
#include <optional>

namespace imagesaver::platform {

// The text encodings an INI file from a Windows machine comes in. Keys and
// values are bytes in the file; each is taken as UTF-8 when its bytes are
// valid UTF-8, otherwise as Windows-1252 (the ANSI code page of Western
// Windows, which wrote most saver packages). A file may also be UTF-16 as a
// whole, marked by its byte order mark.

// Windows-1252 <-> Unicode, all 256 bytes mapped (the five unassigned ones to
// the C1 controls of the same number, as Windows does), so a round trip keeps
// every byte.
QString DecodeWindows1252(const char* data, qsizetype size);
// Empty optional when a character has no Windows-1252 byte.
std::optional<QByteArray> EncodeWindows1252(const QString& text);
// Valid UTF-8 -> UTF-8, otherwise Windows-1252.
QString DecodeIniText(const char* data, qsizetype size);

// Strict UTF-8: no overlong forms, surrogates or code points past U+10FFFF.
bool IsValidUtf8(const char* data, qsizetype size);
bool IsAscii(const char* data, qsizetype size);

// The byte order a UTF-16 file announces with its byte order mark (FF FE
// little-endian, FE FF big-endian); no value for any other file.
enum class TUtf16Order { LittleEndian, BigEndian };
std::optional<TUtf16Order> Utf16OrderOf(const QByteArray& bytes);
// UTF-16 text after its byte order mark as UTF-8 (an odd last byte is
// dropped), and back with the mark in front.
QByteArray Utf16ToUtf8(const QByteArray& bytes, TUtf16Order order);
QByteArray Utf8ToUtf16(const QByteArray& utf8, TUtf16Order order);

}  // namespace imagesaver::platform
