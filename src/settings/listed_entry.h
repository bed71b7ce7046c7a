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
};

// Resolves an entry as listed (settings/settings_location.h,
// ResolveListedPath: "**", "~", drive letters, letter case, beside the
// program, the support folder's samples) and says what it names. A folder
// without its final separator is a folder like one with it.
TListedEntry ResolveListedEntry(const QString& listed);

}  // namespace imagesaver::settings
