#pragma once
#include <QString>
#include <QStringList>

namespace imagesaver::settings {

// Which entries below a listed folder the picture walk leaves out. Two
// rules, both on an entry's name alone:
// - folders that file servers and desktops keep for themselves, never the
//   user's photos: a Synology's "@eaDir" thumbnails, a QNAP's ".@__thumb"
//   and "@Recycle", the "#recycle" and "#snapshot" folders of NAS shares,
//   Windows' "$RECYCLE.BIN" and "System Volume Information", "lost+found",
//   the desktop's ".thumbnails" and ".Trash-1000" (every hidden folder is
//   left out anyway);
// - the folder's own exclude patterns ([Folder Options] "exclude=",
//   --exclude): file-name masks ("*" any run, "?" any one character, case
//   ignored) that leave out every file and sub-folder whose name matches,
//   anywhere in the folder's tree.
// The listed folder itself is never left out: a user who lists "@eaDir/"
// gets what it holds.
class TFolderExclusion {
public:
    TFolderExclusion() = default;
    explicit TFolderExclusion(const QStringList& patterns);

    // `foldedName` is the entry's name, case-folded (QString::toCaseFolded).
    // Whether an entry of this name, file or folder, matches a pattern.
    bool Excludes(const QString& foldedName) const;
    // Whether a sub-folder of this name is left out: hidden, housekeeping,
    // or matching a pattern.
    bool SkipsFolder(const QString& foldedName) const;

private:
    QStringList foldedPatterns_;
};

// Whether a folder of this name is one a file server or desktop keeps for
// itself (the first rule above).
bool IsHousekeepingFolder(const QString& foldedName);

// Exclude patterns as a user types them, several in one text separated by
// ";" (a mask holds no ";" then): each trimmed, empty ones and repeats
// (without regard to case) dropped, in the order given.
QStringList SplitExcludePatterns(const QString& text);
// `first`, then the patterns of `more` it lacks.
QStringList MergedExcludePatterns(const QStringList& first, const QStringList& more);

}  // namespace imagesaver::settings
