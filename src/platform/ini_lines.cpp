/*
 * Splits INI text into lines and classifies each one as header, key or other, recording byte
 * offsets only. TrimIniField is the one rule for cutting a name or a value out of its line.
 */
#include "platform/ini_lines.h"

#include <cstring>

namespace imagesaver::platform {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v'; }
bool IsLineBreak(char c) { return c == '\r' || c == '\n'; }

}  // namespace

void TrimIniField(const char* data, qsizetype& begin, qsizetype& end)
{
    // The NUL cut comes first, so blanks before a NUL are trimmed as well: "a \0b" yields "a".
    if (const void* nul = std::memchr(data + begin, '\0', static_cast<size_t>(end - begin)))
        end = static_cast<const char*>(nul) - data;
    while (begin < end && IsBlank(data[begin]))
        ++begin;
    while (end > begin && IsBlank(data[end - 1]))
        --end;
}

// A negative to means the whole text.
TIniLineReader::TIniLineReader(const QByteArray& text, qsizetype from, qsizetype to)
    : data_(text.constData()), size_(text.size()), pos_(from), to_(to < 0 ? text.size() : to)
{
}

bool TIniLineReader::Read(TIniLine& line)
{
    if (pos_ >= to_)
        return false;
    const char* d = data_;
    line = TIniLine();
    line.Start = pos_;
    qsizetype end = pos_;
    while (end < to_ && !IsLineBreak(d[end]))
        ++end;
    line.End = end;
    // A CR followed by LF counts as one break; a lone CR or LF is one byte. pos_ takes Next, so
    // the next Read starts after the break.
    if (end >= size_)
        line.Next = size_;
    else if (d[end] == '\r' && end + 1 < size_ && d[end + 1] == '\n')
        line.Next = end + 2;
    else
        line.Next = end + 1;
    pos_ = line.Next;

    qsizetype first = line.Start;
    while (first < end && IsBlank(d[first]))
        ++first;
    line.Empty = first == end || d[first] == '\0';
    // The comment test comes before the tests for "[" and "=", so ";[x]" and ";a=b" are both
    // Other.
    if (first == end || d[first] == ';')
        return true;
    if (d[first] == '[') {
        line.Kind = TIniLine::TKind::Section;
        line.NameBegin = first + 1;
        line.NameEnd = line.NameBegin;
        // The header name runs to the first "]" or the line end, and anything after "]" is
        // ignored.
        while (line.NameEnd < end && d[line.NameEnd] != ']')
            ++line.NameEnd;
        TrimIniField(d, line.NameBegin, line.NameEnd);
        return true;
    }
    // Only the first "=" splits the line, so a value may itself contain "=".
    if (const void* eq = std::memchr(d + first, '=', static_cast<size_t>(end - first))) {
        line.Kind = TIniLine::TKind::Key;
        line.Equals = static_cast<const char*>(eq) - d;
        line.NameBegin = first;
        line.NameEnd = line.Equals;
        TrimIniField(d, line.NameBegin, line.NameEnd);
    }
    return true;
}

}  // namespace imagesaver::platform
