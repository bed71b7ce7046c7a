#pragma once
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

#include "settings/folder_options.h"
#include "settings/listed_entry.h"
#include "settings/picture_extensions.h"

class QObject;

namespace imagesaver::settings {

class TPictureList;
class TPictureSource;

// One entry of a picture list as the settings file or the command line gives
// it, resolved to a Linux path. A folder entry (ending in "/") that names an
// existing folder adds the folder's pictures as its options say; any other
// entry is added as it stands.
struct TPictureWalkEntry {
    QString Path;
    TFolderOptions Options;
    // A file entry added even when the list holds it already (a package
    // showing a picture twice lists it twice).
    bool KeepRepeats = false;
    // An entry as a saver lists it or a user gave it for one run, not looked
    // at yet (ResolveListedEntry's rule): the walk looks it up, on its own
    // thread, so that nothing else waits for a stalled disk. An existing
    // folder is walked as Options say, a file added (as often as listed), an
    // address or a folder written with its final separator that is not there
    // added as it resolves, and anything else named in the debug log.
    bool LookUp = false;
    bool operator==(const TPictureWalkEntry&) const = default;
};

// Adds the pictures of `entries`, in order, to `list` (which may hold entries
// already; each path is added once), then finishes it. Which files are
// pictures, `extensions` says. A folder adds its .jpg, then .gif, then .bmp
// files, each in name order; with AllFormats the other readable pictures
// follow, in name order; with SubFolders each
// sub-folder follows in name order, expanded the same way. Hidden folders, a
// file server's own folders and whatever the folder's exclude patterns name
// are left out (settings/folder_exclusion.h). Links to folders are followed only into the listed folder's own tree;
// /proc, /sys and /dev are never walked. Files in picture formats this build
// cannot read (`extensions.Unreadable`), unreadable files and broken links are left out and counted in
// the list. Stops between two directory entries once the list is abandoned.
// Safe on any thread: it reads only the file system and its arguments.
// `folders`: where an entry to look up that is not at its path is looked for
// (ResolveListedEntry).
void WalkPictures(const QList<TPictureWalkEntry>& entries, TPictureList& list, const TPictureExtensions& extensions,
                  const TListedFolders& folders = {});

// WalkPictures on a worker thread of its own (an owned worker, named
// "picture walk" in the debug log), returning at once: the source (living on
// the calling thread) fills as the walk goes on, and owns the worker.
// Destroying the source abandons the walk, which ends at its next directory
// entry; a walk stuck in a read of a stalled share is not waited for past a
// short grace, and ends when the system lets the read go.
std::unique_ptr<TPictureSource> StartPictureWalk(const QList<TPictureWalkEntry>& entries,
                                                 const TPictureExtensions& extensions,
                                                 const TListedFolders& folders = {}, QObject* parent = nullptr);

// The pictures of `entries`, walked on the calling thread.
QStringList WalkPicturesNow(const QList<TPictureWalkEntry>& entries, const TPictureExtensions& extensions,
                            const TListedFolders& folders = {});

}  // namespace imagesaver::settings
