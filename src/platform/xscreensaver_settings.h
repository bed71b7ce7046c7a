#pragma once
#include <QString>

// What this saver takes over from XScreenSaver's own settings file.

// The folder XScreenSaver's picture modules take their pictures from: the
// value of "imageDirectory" in ~/.xscreensaver, with "~" standing for the
// home folder. Empty when it is not set, names a feed address rather than a
// folder, or is not an existing folder.
QString XScreenSaverImageFolder();

// The rule on the file's text, for tests: the value as written (trimmed, "~"
// expanded against `home`), empty when absent or an address.
QString ImageFolderFromXScreenSaverFile(const QString& text, const QString& home);
