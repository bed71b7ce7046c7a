#pragma once
#include <QString>

namespace imagesaver::platform {

// The path the program was started by, as the settings file lookup needs it:
// argv[0] made absolute (relative to the current folder when it holds a "/",
// else looked up in PATH). Symbolic links are not resolved, so a link named
// SunsetBeaches beside SunsetBeaches.002 uses that file.

// Records argv[0] (start-up, or a tool that acts as if started by a path).
void SetExecutableArgument(const QString& argv0);
// The absolute path; computed from the recorded argument on each call.
QString ExecutablePath();
// The pure rule, for tests: argv0 resolved against a current folder and a
// PATH value.
QString ResolveExecutablePath(const QString& argv0, const QString& currentFolder,
                              const QString& pathVariable);

}  // namespace imagesaver::platform
