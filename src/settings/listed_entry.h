#pragma once
#include <QString>

namespace imagesaver::settings {

// What an entry of a media list is. One rule for every place that reads a
// listed or typed entry: the show's lists, the dialog's page, the music
// folder, the one-run options and the new-saver command.

enum class TListedEntryKind {
    Missing,  // found nowhere
    File,     // an existing file
    Folder,   // a folder: written with a final separator, or an existing one
    Address,  // an internet address ("://")
};

struct TListedEntry {
    TListedEntryKind Kind = TListedEntryKind::Missing;
    // Where the show finds it: a file's path as found; a folder's path in
    // Linux form (when its drive maps) ending in exactly one separator; an
    // address as listed; for a missing entry the text as listed ("**" read as
    // "=", the home folder expanded).
    QString Path;
    // For a folder: whether it exists (a folder written with its final
    // separator is a folder before its existence is known).
    bool Exists = false;

    bool IsFolder() const { return Kind == TListedEntryKind::Folder; }
    bool IsExistingFolder() const { return IsFolder() && Exists; }
    // Whether it names something here: an address, a file or an existing
    // folder.
    bool IsFound() const { return Kind == TListedEntryKind::Address || Kind == TListedEntryKind::File || IsExistingFolder(); }
};

// Where a listed file that is not at its path is looked for by its file
// name: the folder of the saver's program file, then the "sample/" folder of
// its support folder. Empty folders are not searched (a path typed for one
// run, before any saver is opened, names a file at that path alone).
struct TListedFolders {
    QString ProgramFolder;  // ending in "/"
    QString InstallFolder;  // ending in "/"
    bool operator==(const TListedFolders&) const = default;
};

// Resolves an entry as listed (ResolveListedPath below) and says what it
// names. A folder without its final separator is a folder like one with it.
TListedEntry ResolveListedEntry(const QString& listed, const TListedFolders& folders);

// Turns a path as the authoring tool or a user listed it into one that exists
// here: "**" becomes "="; addresses holding "://" stand; a leading "~",
// "$HOME" or "${HOME}" (alone or before a separator) becomes the home folder;
// a path ending in "\" or "/" is a folder, accepted unchecked (in Linux
// form); a file found at the path, then in folders.ProgramFolder, then in
// folders.InstallFolder + "sample/" (by its file name) gives that file's path; else an
// existing folder at the path gives the folder's path with a final "/". False
// for empty text and for a file or folder found nowhere; `path` then holds the
// text with "=" restored (and the home folder expanded).
bool ResolveListedPath(QString& path, const TListedFolders& folders);

// `path` with a leading "~", "$HOME" or "${HOME}" replaced by the home folder.
QString ExpandHomeFolder(const QString& path);

// Listed paths separate folders by "/" (Linux) or "\" (Windows).
inline bool IsPathSeparator(QChar c) { return c == QLatin1Char('/') || c == QLatin1Char('\\'); }

// A folder's path with its final separator: "/" added unless it ends in one
// already. Empty stays empty.
QString WithFinalSeparator(QString folder);

}  // namespace imagesaver::settings
