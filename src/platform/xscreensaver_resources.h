#pragma once
#include <QByteArray>

#include <vector>

namespace imagesaver::platform {

// ~/.xscreensaver read exactly as XScreenSaver 6 reads it (its daemon and
// its settings tool share the reader):
// - A line whose last byte before the line feed is "\" goes on in the next
//   line; "\" and the line feed are dropped. Only a line feed ends a line: a
//   "\" before CR LF does not continue it. Only that one byte is looked at,
//   so "\\" at a line's end continues it too; a first line of two bytes or
//   less (a lone "\") does not go on. A zero byte cuts a line short there
//   and joins it with the next.
// - Then "\n", "\r" and "\t" become a line feed, a carriage return and a tab,
//   and "\x" becomes x.
// - Blanks (space, tab, CR, LF) around the result are dropped. Empty lines
//   and lines starting with "#", "!" or ";" are comments; a line without ":"
//   is unparsable and skipped.
// - The key is what stands before the first ":", blanks before the colon
//   included ("programs  :" is not the key "programs"); keys are compared
//   without regard to case, and a key's last line counts. Keys XScreenSaver
//   does not know ("*programs") are ignored.
struct TXScreenSaverResource {
    qsizetype Start = 0;                  // the first byte of its first line
    qsizetype End = 0;                    // after its last line's line feed
    std::vector<qsizetype> LineStarts;    // where each of its lines begins
    QByteArray Key;                       // empty for comments and unparsable lines
    QByteArray Value;
    // Its last line ends in "\" and a line feed with nothing after it:
    // anything appended to the file would become part of it.
    bool ContinuesAtEnd = false;

    bool IsKey(const char* name) const;
    // The physical lines it spans.
    qsizetype LineCount() const { return static_cast<qsizetype>(LineStarts.size()); }
};

std::vector<TXScreenSaverResource> ReadXScreenSaverResources(const QByteArray& text);

// The resource XScreenSaver takes for `name` (its last line), or null.
const TXScreenSaverResource* FindXScreenSaverResource(const std::vector<TXScreenSaverResource>& resources,
                                                      const char* name);

}  // namespace imagesaver::platform
