/*
 * Parses ~/.xscreensaver text into resources the way XScreenSaver's reader does, keeping for each
 * the byte offsets of its physical lines so callers can edit the file in place. Lines are read as
 * fgets reads them, joined across a final "\", unescaped, stripped and split at the first colon;
 * FindXScreenSaverResource scans from the back, so a key's last line wins.
 */
#include "platform/xscreensaver_resources.h"

#include <cstring>

namespace imagesaver::platform {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

QByteArray Stripped(const QByteArray& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && IsBlank(text[start]))
        ++start;
    while (end > start && IsBlank(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

// The text up to its first zero byte, as C's strlen sees it.
qsizetype CLength(const QByteArray& text)
{
    // Bytes after a zero byte are unseen: "ab\0cd" has length 2.
    const qsizetype zero = text.indexOf('\0');
    return zero < 0 ? text.size() : zero;
}

QByteArray Unescaped(const QByteArray& line)
{
    QByteArray text;
    text.reserve(line.size());
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i] != '\\') {
            text += line[i];
            continue;
        }
        const char next = i + 1 < line.size() ? line[i + 1] : '\0';
        if (next == '\0')
            break;  // "\" at the very end takes the terminating zero's place
        // Only n, r and t have meanings; "\q" gives "q" and "\\" gives "\".
        text += next == 'n' ? '\n' : next == 'r' ? '\r' : next == 't' ? '\t' : next;
        ++i;
    }
    return text;
}

}  // namespace

bool TXScreenSaverResource::IsKey(const char* name) const
{
    return !Key.isEmpty() && Key.compare(QByteArray(name), Qt::CaseInsensitive) == 0;
}

std::vector<TXScreenSaverResource> ReadXScreenSaverResources(const QByteArray& text)
{
    std::vector<TXScreenSaverResource> resources;
    qsizetype position = 0;
    // One line as fgets reads it: up to and including its line feed.
    auto readLine = [&] {
        const qsizetype feed = text.indexOf('\n', position);
        const qsizetype end = feed < 0 ? text.size() : feed + 1;
        const QByteArray line = text.mid(position, end - position);
        position = end;
        return line;
    };
    while (position < text.size()) {
        TXScreenSaverResource resource;
        resource.Start = position;
        resource.LineStarts.push_back(position);
        QByteArray buffer = readLine();
        qsizetype length = CLength(buffer);
        bool continued = false;
        // Goes on while the line lacks a final line feed (a zero byte cut it, or the text ran out)
        // or its line feed follows "\"; "a\" plus a line feed (length 3) goes on, a lone "\" plus
        // a line feed (length 2) does not.
        while (length > 2 && (buffer[length - 1] != '\n' || buffer[length - 2] == '\\')) {
            // Set only when the last line read ended in "\" and a line feed; it is cleared once
            // another line is read, so it stays true only when the text ran out right after such a
            // line.
            continued = buffer[length - 2] == '\\' && buffer[length - 1] == '\n';
            if (buffer[length - 2] == '\\')
                length -= 2;
            if (position >= text.size())
                break;
            continued = false;
            resource.LineStarts.push_back(position);
            // The kept part ends before the zero byte or the "\" and line feed, and the next
            // physical line is appended to it.
            buffer = buffer.left(length) + readLine();
            length = CLength(buffer);
        }
        resource.End = position;
        resource.ContinuesAtEnd = continued;
        const QByteArray line = Stripped(Unescaped(buffer.left(length)));
        const qsizetype colon = line.indexOf(':');
        // A colon at position 0 leaves an empty key, so ":x" is unparsable like a line without a
        // colon.
        if (!line.isEmpty() && line[0] != '#' && line[0] != '!' && line[0] != ';' && colon > 0) {
            resource.Key = line.left(colon);
            resource.Value = Stripped(line.mid(colon + 1));
        }
        resources.push_back(std::move(resource));
    }
    return resources;
}

const TXScreenSaverResource* FindXScreenSaverResource(const std::vector<TXScreenSaverResource>& resources,
                                                      const char* name)
{
    // Scanning from the back returns the last resource with that key.
    for (auto it = resources.rbegin(); it != resources.rend(); ++it)
        if (it->IsKey(name))
            return &*it;
    return nullptr;
}

}  // namespace imagesaver::platform
