#pragma once
#include <QString>

namespace imagesaver::platform {

// What this saver takes over from XScreenSaver's own settings file.

// ~/.xscreensaver, and the size beyond which a file there is not
// XScreenSaver's (its own file is a few KB).
QString XScreenSaverSettingsPath();
inline constexpr qint64 kMaxXScreenSaverFileSize = 4 * 1024 * 1024;

// The folder XScreenSaver's picture modules take their pictures from: the
// value of "imageDirectory" in ~/.xscreensaver as written there (it may
// start with "~"). Empty when it is not set or names a feed address rather
// than a folder.
QString XScreenSaverImageFolder();

// The rule on the file's text, for tests.
QString ImageFolderFromXScreenSaverFile(const QString& text);

}  // namespace imagesaver::platform
