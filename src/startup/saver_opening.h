#pragma once
#include <QString>

#include <functional>
#include <optional>

#include "settings/saver.h"
#include "startup/program_options.h"

namespace imagesaver::startup {

// The saver a run of the program shows or edits, opened, with what the
// show's notice names to open its settings; or why there is none.
struct TStartSaver {
    std::optional<settings::TSaver> Saver;
    // --saver names no saver (its NAME.002 file is missing).
    bool NoSuchSaver = false;
    // Why the saver could not be opened, when Saver is empty.
    QString Failure;
    // The command that opens the saver's settings dialog (TNothingToShowContext).
    QString SettingsCommand;
};

// Finds and opens the saver: the program's own (a saver link names its
// settings file), the one --saver names, or the user's own saver when the
// program is the installed one (its folder is made then). `argv0`: the
// program as started (platform::ExecutablePath). Every step looks at files,
// which may lie on a share that stopped answering.
TStartSaver OpenStartSaver(const TProgramOptions& options, const QString& argv0);

// OpenStartSaver on a worker thread of its own, so that the thread that
// waits for it stays free: it waits for the answer as long as `ended`
// (asked every few milliseconds) answers false. No value when `ended`
// answered true first; the worker, held by a share, is then left to end on
// its own, with its own copies of what it uses.
std::optional<TStartSaver> OpenStartSaverUnless(const TProgramOptions& options, const QString& argv0,
                                                const std::function<bool()>& ended);

}  // namespace imagesaver::startup
