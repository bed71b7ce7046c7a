#pragma once
#include <QString>

#include "startup/program_options.h"

// --new-saver: makes the saver `options.NewSaverName` in the folder
// `options.NewSaverFolder` (created when missing): its settings file
// NAME.002 with the pictures, music and settings the options name, and the
// link NAME to the program running now (so the decoder module beside the
// program is the one loaded). Never replaces an existing file. Prints what it
// made and how to run it to standard output, or why it failed to standard
// error. Returns the exit status: 0 done, 1 failed.
int RunNewSaver(const TProgramOptions& options, const QString& program);

// The line of XScreenSaver's "programs:" list that runs the saver at `path`;
// through "imagesaver --saver" when `installed` (imagesaver in PATH is this
// program), so that XScreenSaver's settings show its options.
QString XScreenSaverProgramsLine(const QString& name, const QString& path, bool installed);
