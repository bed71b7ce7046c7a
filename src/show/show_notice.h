#pragma once
#include <QString>
#include <QStringList>

class QWidget;

namespace imagesaver::settings {
struct TSaverSetting;
}

namespace imagesaver::show {

class TRunPrismscreen;

// Tells the user why the show stays empty: when the runner reports that it
// has nothing to show, one line of plain text appears in the middle of
// `window` on the show's background, and the same line goes to standard
// error once per process (a terminal, or XScreenSaver's log). The line goes
// away when a picture is shown after all. `hosted`: XScreenSaver runs the
// show, so the hint names its settings when the saver has no settings file.
void ConnectNothingToShowNotice(TRunPrismscreen* runner, QWidget* window, const settings::TSaverSetting& settings,
                                bool hosted);

// What start-up knows that the line needs, set once before the show starts.
struct TNothingToShowContext {
    // How the user opens this saver's settings dialog from a shell, when that
    // is not the saver's own path (the user's own saver, kept under
    // ~/.config, is opened by running the program itself). Empty: the
    // saver's path (SaverCommandForUser).
    QString SettingsCommand;
    // The folders and files given for this run (--pictures), as typed: the
    // line names them instead of the saver's settings.
    QStringList OneRunPictures;
};
void SetNothingToShowContext(const TNothingToShowContext& context);

// How a user runs this saver from a shell: its name when it was found in
// PATH, else its path with "~" for the home folder, quoted when needed.
QString SaverCommandForUser();

}  // namespace imagesaver::show
