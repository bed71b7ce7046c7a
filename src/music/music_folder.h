#pragma once
// A folder listed under [Music] is one entry of the playlist that stands for
// the music files it holds; the playlist opens it when its turn comes.
#include <QString>
#include <QStringList>

namespace imagesaver::music {

// Whether a playlist entry names a folder: written with a final separator
// (as the settings load leaves every folder) or an existing folder.
bool IsMusicFolderEntry(const QString& entry);

// The full paths of the files in `folder` that one of the players handles
// (by extension, without regard to case), sorted by name. Files of other
// kinds and subfolders are left out; the debug log names what was left out
// and why.
QStringList MusicFilesInFolder(const QString& folder);

// The masks ("*.mp3", ...) of the files MusicFilesInFolder takes, for a file
// chooser's filter.
QStringList MusicFileMasks();

}  // namespace imagesaver::music
