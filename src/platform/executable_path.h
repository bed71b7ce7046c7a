#pragma once
#include <QString>

namespace imagesaver::platform {

// The path the program was started by, as the settings file lookup needs it:
// argv[0] made absolute (relative to the current folder when it holds a "/",
// else looked up in PATH). Symbolic links are not resolved, so a link named
// SunsetBeaches beside SunsetBeaches.002 uses that file.

// The absolute path of the program started as `argv0` (start-up's argv[0],
// or the path a tool acts as if started by); an empty argument gives the
// kernel's path of the running program (links resolved).
QString ExecutablePath(const QString& argv0);
// The pure rule, for tests: argv0 resolved against a current folder and a
// PATH value.
QString ResolveExecutablePath(const QString& argv0, const QString& currentFolder,
                              const QString& pathVariable);

}  // namespace imagesaver::platform
