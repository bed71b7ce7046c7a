#pragma once
// `imagesaver --idle`: the idle watcher as a foreground program for a
// service manager or a desktop's autostart, one per session.

#include <QString>

#include "startup/program_options.h"

namespace imagesaver::startup {

// Runs the watcher until the session ends it (SIGTERM), the idle source
// fails, or --once's show is over. `program` names the program in messages.
int RunIdleWatcher(const TProgramOptions& options, const QString& program, int argc, char** argv);

}  // namespace imagesaver::startup
