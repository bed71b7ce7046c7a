#pragma once
#include <Qt>

namespace imagesaver::show {

// Which shows let the keyboard steer them, and what each key does there.
// Kept apart from Qt's events so the whole table is checked without a
// window.

// The kinds of show, as start-up tells them apart.
enum class TShowKind {
    OneRun,        // folders or settings given on the command line for one run
    OwnSaver,      // the user's own saver (or one made with --new-saver)
    Package,       // a saver package: its exit rules stand exactly
    XScreenSaver,  // drawn into XScreenSaver's window: the host owns the input
    Preview,       // the dialog's or a host's small preview
};

// Whether keys steer a show of `kind`; `steerSetting` is the saver's
// "Keys steer the show" (KeysSteerShow).
bool KeysSteer(TShowKind kind, bool steerSetting);

enum class TKeyAction {
    ByExitRules,  // not a steering key: the exit settings decide
    PauseOrResume,
    Next,
    Previous,
    ToggleInformation,
    HideForGood,
    Ignore,  // a steering key held down: its repeats do nothing
};

// What a key press does in a show whose keys steer. Held arrows step on;
// the toggles and H act once per press. A key with Ctrl, Alt or Meta is no
// steering key (Ctrl+Alt+... belongs to the desktop or ends the show).
TKeyAction SteeringKeyAction(int key, Qt::KeyboardModifiers modifiers, bool autoRepeat);

}  // namespace imagesaver::show
