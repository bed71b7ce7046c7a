#pragma once
#include <QString>
#include <QStringList>
#include <optional>

#include "startup/command_line.h"

namespace imagesaver::startup {

// The program's GNU-style options, read before the screen-saver mode
// arguments. They never take the place of those: "/s", "/c", "/p ID",
// "/a ID" (also with "-" and in capitals), "-root" and "-window-id ID" pass
// through to the run-mode parser unchanged. Of the short forms only "-h" is
// taken. Any other argument is a mistake: one mode at most, its window after
// /p and /a, nothing more. "--" ends the options; what follows is read as
// modes and windows only.

// Settings given on the command line for one run; they take the place of the
// settings file's values and are never written back.
struct TShowOverrides {
    std::optional<int> Interval;      // seconds per picture (ImageInterval)
    std::optional<int> Speed;         // 1 (slowest) .. 5 (EffectSpeed)
    QStringList Pictures;             // folders or files, as given (--pictures, repeatable)
    bool SubFolders = false;          // the --pictures folders reach into sub-folders
    // --exclude (repeatable, each may hold several patterns separated by
    // ";"): what the picture folders leave out (settings/folder_exclusion.h).
    QStringList Exclude;
    QStringList Music;                // folders or files, as given (--music, repeatable)
    bool MusicSubFolders = false;     // the --music folders reach into sub-folders
    std::optional<bool> PlayMusic;    // --no-music
    std::optional<bool> Shuffle;      // --shuffle / --in-order (RandomImage)
    // --order: "random", "on-this-day" or "recent-first" (ShuffleOrder; the
    // settings file's word, empty for random); it shuffles too.
    std::optional<QString> Order;
    // --caption: "date", "date-and-place", "none" or a template of fields
    // (picture/caption_template.h), as typed.
    std::optional<QString> Caption;
    // --layout: how pictures are laid out (picture/picture_layout.h).
    std::optional<int> Layout;
    // --keys-steer: the keys steer the show (a one-run show's always do); a
    // new saver gets the setting ticked.
    bool KeysSteer = false;
    // --motion: slow motion, pictures drift while held (SlowMotion).
    bool Motion = false;

    bool Any() const;
};

enum class TProgramAction {
    Run,       // the screen-saver modes, with ModeArguments and Overrides
    Help,      // print UsageText, exit 0
    Version,   // print VersionText, exit 0
    NewSaver,  // write a new saver (NewSaverFolder, NewSaverName, Overrides)
    XScreenSaverSetup,  // add the saver (Saver, or the user's own) to ~/.xscreensaver
    Idle,      // watch the session and start the show (Saver, or the user's own) after idle; Once
    Error,     // print Error and a hint, exit 2
};

struct TProgramOptions {
    TProgramAction Action = TProgramAction::Run;
    // What is left for the run-mode parser. When only overrides were given
    // this is "/s": settings for one run make sense for the show alone.
    QStringList ModeArguments;
    // Run: ModeArguments read into the mode and its host window.
    TCommandLine Command;
    TShowOverrides Overrides;
    // --saver: the saver to show, by its link or settings file, in place of
    // the one the program's own name selects (XScreenSaver starts
    // "imagesaver", whose description it knows, for any saver).
    QString Saver;
    bool Once = false;  // --idle --once: one idle period, one show, then end
    QString NewSaverFolder;
    QString NewSaverName;
    QString Error;
};

// Reads `arguments` (without the program path). Long options take their
// value as the next argument or after "=".
TProgramOptions ParseProgramOptions(const QStringList& arguments);

// The text of --help and --version; `program` is the name the program was
// started by (the saver's name for a saver link).
QString UsageText(const QString& program);
QString VersionText(const QString& program);
// The two lines an error prints: the message, then where help is.
QString ErrorText(const QString& program, const QString& error);

// Whether `name` can name a saver: a plain file name (no "/", not "." or
// "..", no control characters, not starting with "-"), at most 200 bytes.
bool ValidSaverName(const QString& name);

}  // namespace imagesaver::startup
