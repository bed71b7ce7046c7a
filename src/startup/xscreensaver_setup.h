#pragma once
#include <QString>

#include "startup/program_options.h"

namespace imagesaver::startup {

// --xscreensaver-setup: adds the saver that --saver names (or, without it,
// the user's own saver) to the "programs:" list of ~/.xscreensaver, at its
// head. A missing file is made with XScreenSaver's own list after the new
// line; every other line of an existing file stays byte for byte; a saver
// listed already is not added again. Prints what it did to standard
// output, or why it could not to standard error. Returns the exit status:
// 0 done (also when listed already), 1 failed.
int RunXScreenSaverSetup(const TProgramOptions& options, const QString& program);

}  // namespace imagesaver::startup
