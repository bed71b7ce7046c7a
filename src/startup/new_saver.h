#pragma once
#include <QString>
#include <QStringList>

#include "startup/program_options.h"

namespace imagesaver::startup {

// --new-saver: makes the saver `options.NewSaverName` in the folder
// `options.NewSaverFolder` (created when missing): its settings file
// NAME.002 with the pictures, music and settings the options name, and the
// link NAME to the program running now (so the decoder module beside the
// program is the one loaded). Never replaces an existing file. Prints what it
// made and how to run it to standard output, or why it failed to standard
// error. Returns the exit status: 0 done, 1 failed.
int RunNewSaver(const TProgramOptions& options, const QString& program);

// The command XScreenSaver runs for the saver at `path` (its link): through
// "imagesaver --saver" when "imagesaver" in PATH is this program, so that
// XScreenSaver's settings find its description and options; else the link.
// An empty path stands for the user's own saver.
QStringList XScreenSaverCommand(const QString& path);

}  // namespace imagesaver::startup
