#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "platform/ini_text_codec.h"

namespace imagesaver::platform {

class TIniIndex;

// A text file in the INI layout, held as its bytes and read the way the
// Windows profile functions read it:
// - lines end at CR, LF or CRLF; a line whose first non-blank character is
//   "[" opens a section named by the text up to "]" (or the line end), blanks
//   around the name removed; "[S]junk" is section S;
// - a line holding "=" is a key line; blanks around the key and the value are
//   removed, and a value enclosed in a matching pair of " or ' loses them;
// - lines starting with ";" and lines without "=" are no keys; key lines
//   before the first section belong to no section;
// - section and key names compare without regard to letter case (spaces
//   around a name asked for do not count); only the first section of a name
//   counts, and in it the first line of a key;
// - a NUL byte ends the key or value it stands in;
// - each key and value is taken as UTF-8 when its bytes are valid UTF-8,
//   otherwise as Windows-1252; a file starting with a UTF-16 byte order
//   mark (FF FE or FE FF) is read as UTF-16LE or UTF-16BE and written back
//   so (a UTF-8 byte order mark is not skipped: as on Windows it spoils the
//   first line).
//
// Changing a value rewrites only the bytes of that value (or inserts one line,
// or appends one section); every other byte stays as it was.
class TIniDocument {
public:
    TIniDocument();
    explicit TIniDocument(QByteArray bytes);
    ~TIniDocument();
    TIniDocument(TIniDocument&&) noexcept;
    TIniDocument& operator=(TIniDocument&&) noexcept;

    // Files larger than this are not read (taken as absent); no real
    // settings file comes near it.
    static constexpr qint64 kMaxFileSize = 256LL * 1024 * 1024;

    // Reads a whole file. Absent when the file is missing, unreadable, a
    // folder or too large; `error` then says why.
    static std::optional<TIniDocument> Load(const QString& path, QString* error = nullptr);

    std::optional<QString> Value(const QString& section, const QString& key) const;
    // The section's key names in file order, each once (its first line).
    QStringList Keys(const QString& section) const;
    bool HasSection(const QString& section) const;

    // Sets a value: in place when the key exists in the section, else a new
    // line after the section's last non-blank line, else a new section at the
    // end. False (nothing changed) when the names or the value cannot be
    // stored in a line: a line break or NUL anywhere, "=" in the key, "]" in
    // the section, a key starting with ";" or "[", empty names, names with
    // blanks other than spaces around them (spaces are dropped), and text
    // that would read back changed (Windows-1252 bytes that form UTF-8).
    bool SetValue(const QString& section, const QString& key, const QString& value,
                  QString* error = nullptr);

    // Removes every line of the key in the section that counts (the first of
    // its name); every other byte stays. True when the text may be changed
    // (also when there was no such key); false for a file that is only read.
    bool RemoveKey(const QString& section, const QString& key, QString* error = nullptr);

    // The file's bytes as they are to be written.
    QByteArray Bytes() const;
    // False when the file's bytes cannot be written back unchanged (UTF-16
    // text that does not survive a round trip); such a file is only read.
    bool Writable() const;

private:
    void Parse();
    QByteArray bytes_;  // UTF-16 files are held converted to UTF-8
    bool utf16_ = false;
    bool bigEndian_ = false;  // UTF-16 with the byte order mark FE FF
    bool writable_ = true;
    std::unique_ptr<TIniIndex> index_;
    std::optional<bool> fileIsUtf8_;  // known once a write needs it
};

}  // namespace imagesaver::platform
