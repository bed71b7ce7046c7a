#pragma once
#include <QString>
#include <QStringList>

#include "show/show_input.h"

class QWidget;

namespace imagesaver::show {

class TRunPrismscreen;

// Tells the user why the show stays empty: when the runner reports that it
// has nothing to show, one line of plain text appears in the middle of
// `window` on the show's background, and the same line goes to standard
// error once per process (a terminal, or XScreenSaver's log). The line goes
// away when a picture is shown after all. `hosted`: XScreenSaver runs the
// show, so the hint names its settings when the saver has no settings file.
void ConnectNothingToShowNotice(TRunPrismscreen* runner, QWidget* window, const TShowInput& input, bool hosted);

// How a user runs the saver or program at `path` (absolute) from a shell: its
// name when it is found in PATH, else its path with "~" for the home folder,
// quoted when needed.
QString SaverCommandForUser(const QString& path);

}  // namespace imagesaver::show
