#pragma once
// A folder listed under [Music] is one entry of the playlist that stands for
// the music files it holds; the playlist opens it when its turn comes. A
// folder whose [Folder Options] say "subfolders" stands for its sub-folders'
// music too, as a music library of Artist/Album folders is kept.
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace imagesaver::music {

// Whether a playlist entry names a folder: written with a final separator
// (as the settings load leaves every folder) or an existing folder. Entries
// are paths as the load resolved them: no saver's folder is searched.
bool IsMusicFolderEntry(const QString& entry);

// One music file of a folder with what orders it on an album.
struct TAlbumTrack {
    QString Path;
    int Disc = 0;   // 0 when the file does not say
    int Track = 0;  // 0 when the file does not say
};

// Puts one folder's tracks in the order a music player plays an album: by
// disc, then track number (a file that names neither comes first), then by
// name as people read it ("2 b" before "10 a", letter case aside).
void SortAlbumTracks(QList<TAlbumTrack>& tracks);

// The music files of one folder and, when asked, of its sub-folders, one
// folder at a time, so that a large library is read as it plays rather than
// all at once: first the folder's own tracks, then each sub-folder (hidden
// ones left out) in name order, walked the same way. Links to folders are
// followed only inside the listed folder's tree, and no folder is read twice.
// Files of other kinds are left out and named in the debug log.
class TMusicFolderWalk {
public:
    // Without `albumOrder` each folder's tracks come in name order, and no
    // file is opened (for counting them).
    TMusicFolderWalk(const QString& folder, bool subFolders, bool albumOrder = true);

    // The tracks of the next folder that holds any, in album order; empty
    // once every folder was read.
    QStringList NextTracks();
    bool Finished() const { return FPending.isEmpty(); }

private:
    QString FRoot;  // the listed folder's real path
    bool FSubFolders;
    bool FAlbumOrder;
    QStringList FPending;  // folders still to read, the next one last
    QSet<QString> FVisited;
};

// Every track a folder gives (TMusicFolderWalk read to its end), in play
// order.
QStringList MusicFilesInFolder(const QString& folder, bool subFolders = false);

// How many tracks a folder gives, as MusicFilesInFolder lists them.
qsizetype CountMusicFiles(const QString& folder, bool subFolders);

// The masks ("*.mp3", ...) of the files MusicFilesInFolder takes, for a file
// chooser's filter.
QStringList MusicFileMasks();

}  // namespace imagesaver::music
