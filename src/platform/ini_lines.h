#pragma once
#include <QByteArray>

namespace imagesaver::platform {

// One line of INI text as the Windows profile functions see it. Positions are
// byte offsets into the text.
struct TIniLine {
    enum class TKind {
        Other,    // blank, a comment (";"), or text without "="
        Section,  // first non-blank character "[": a section header
        Key,      // holds "=" and is no comment: a key line
    };
    TKind Kind = TKind::Other;
    qsizetype Start = 0;  // first byte
    qsizetype End = 0;    // its line break, or the end of the text
    qsizetype Next = 0;   // where the next line starts
    // A header's name (up to "]" or the line end) or a key line's key (up to
    // the first "="), blanks around it removed and cut at a NUL byte; it may
    // be empty.
    qsizetype NameBegin = 0;
    qsizetype NameEnd = 0;
    qsizetype Equals = 0;  // a key line's first "="
    // Nothing but blanks before the line's first NUL byte (or its end).
    bool Empty = true;
};

// Walks the lines of INI text: lines end at CR, LF or CRLF. `from` must be a
// line start and `to` one too (or the text's end).
class TIniLineReader {
public:
    explicit TIniLineReader(const QByteArray& text, qsizetype from = 0, qsizetype to = -1);
    // The next line; false once `to` is reached.
    bool Read(TIniLine& line);

private:
    const char* data_;
    qsizetype size_;
    qsizetype pos_;
    qsizetype to_;
};

// [begin, end) of `data` cut at its first NUL byte and without blanks at both
// ends: how a name or a value is read out of its line.
void TrimIniField(const char* data, qsizetype& begin, qsizetype& end);

}  // namespace imagesaver::platform
