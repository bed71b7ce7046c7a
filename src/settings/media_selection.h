#pragma once
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include "settings/folder_options.h"

namespace imagesaver::settings {

// The user's choice of pictures and music, as sections [Pictures], [Music]
// and [Folder Options] of the settings file hold it. Paths are the entries as
// listed ("**" read as "="): Windows paths of a package, Linux paths, "~/..."
// as a user wrote them, or absolute paths added by the dialog. Only enabled
// entries are part of the choice.
struct TMediaFolder {
    QString Path;
    TFolderOptions Options;
    bool operator==(const TMediaFolder&) const = default;
};

struct TMediaSelection {
    QList<TMediaFolder> PictureFolders;
    QStringList Pictures;
    QList<TMediaFolder> MusicFolders;
    QStringList MusicTracks;
    bool operator==(const TMediaSelection&) const = default;

    bool HasMusic() const { return !MusicFolders.isEmpty() || !MusicTracks.isEmpty(); }
};

// A folder as the dialog and the new-saver command add it: every picture
// format, and its sub-folders when asked. The path gets a trailing "/".
TMediaFolder NewMediaFolder(const QString& path, bool subFolders);
// A music folder as they add it: its sub-folders too when asked.
TMediaFolder NewMusicFolder(const QString& path, bool subFolders);

class TSettingsFile;
struct TListedFolders;

// The enabled entries of [Pictures] and [Music] of `file`, in file order,
// each sorted into folders (an entry ending in a separator, or one that names
// an existing folder, listed files looked for in `folders`) and files;
// folders with their [Folder Options].
TMediaSelection ReadMediaSelection(const TSettingsFile& file, const TListedFolders& folders);

// The selection with every entry as the show finds it here (Linux paths,
// folders ending in "/"); entries found nowhere (also folders that do not
// exist) and addresses left out; listed files are looked for in `folders`.
// `missing`, when given, receives the paths (as listed) found nowhere. Reads
// the per-user drive map: call it on the main thread.
TMediaSelection ResolveMediaSelection(const TMediaSelection& selection, const TListedFolders& folders,
                                      QSet<QString>* missing = nullptr);

// Makes [Pictures], [Music] and [Folder Options] of `file` hold `selection`,
// in one replacement of the file (entries read back as ReadMediaSelection
// reads them, with `folders`):
// - an entry listed and enabled already keeps its line and place; a disabled
//   one that is chosen again is enabled; one that is no longer chosen loses
//   its line (disabled lines stay as they are); a new one is added at the
//   end of its section with value 1, "=" in its path written as "**";
// - each chosen folder's [Folder Options] entry (pictures and music) is set
//   (or removed when it has no options); the entry of a folder no longer
//   listed is removed;
// - when [Music] had no enabled entry and `selection` has music, "PlayMusic"
//   in [Set] is turned on;
// - every other line of the file stays exactly as it was.
// Entries that cannot be stored in a line (MediaEntryStorageProblem) are
// left out, each named with its reason in `notKept`; they turn no music on.
// Returns false, with a message in `error`, when the file could not be
// written (then the file is unchanged).
bool WriteMediaSelection(TSettingsFile& file, const TListedFolders& folders, const TMediaSelection& selection,
                         QString* error = nullptr, QStringList* notKept = nullptr);

// Why the path cannot be listed in [Pictures] (or [Music]) of `file`: a line
// break, "**" (read back as "="), text the file's
// encoding cannot hold exactly, a name the layout cannot take, a file that
// is only read. Empty when it can.
QString MediaEntryStorageProblem(const TSettingsFile& file, bool music, const QString& path);

}  // namespace imagesaver::settings
