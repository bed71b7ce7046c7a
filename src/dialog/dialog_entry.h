#pragma once
#include <QString>

namespace imagesaver::settings {
struct TSaver;
}

namespace imagesaver::dialog {

// The settings dialog as start-up's mode dispatch calls it in both dialog
// run modes (no argument, and "/c"): they show the same window. A
// QApplication exists and the saver is opened before it is called. Shows the
// dialog centred on the screen, editing `saver`, and returns the event loop's
// result; closing the dialog ends it.
int RunConfigDialog(settings::TSaver& saver);

// A message box with `text` for a person who started the settings dialog
// from a desktop menu while the program runs already. Needs a QApplication;
// returns when the box is closed.
void TellAlreadyRunning(const QString& text);

}  // namespace imagesaver::dialog
