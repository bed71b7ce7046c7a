/*
 * Turns the command line into a TProgramOptions. Long options come from a fixed table and take
 * "--name=value" or "--name value". Host window arguments pass through to the run-mode parser, and
 * at most one screen-saver mode is taken with its window. After the single pass the action is
 * settled in a fixed precedence: --idle, then --xscreensaver-setup, then --new-saver, otherwise
 * the run mode, where overrides or --saver without a mode imply /s. Mistakes return an Error
 * result whose message ErrorText formats, and UsageText and VersionText give the --help and
 * --version texts.
 */
#include "startup/program_options.h"

#include <limits>

#include "picture/picture_layout.h"
#include "settings/folder_exclusion.h"
#include "settings/settings_location.h"
#include "startup/host_arguments.h"

#ifndef IMAGESAVER_VERSION
// The build normally defines the version; without it VersionText prints this word in its place.
#define IMAGESAVER_VERSION "unknown"
#endif

namespace imagesaver::startup {

namespace {

// None means the option takes no value and the other kinds take one; the kind only decides whether
// a value is read, while Seconds and Speed values are checked later by the option's name.
enum class TValueKind { None, Text, Seconds, Speed };

struct TLongOption {
    const char* Name;
    TValueKind Value;
};

// Names are stored without their leading dashes and matched exactly, so abbreviations such as
// "--pic" are unknown options.
constexpr TLongOption kLongOptions[] = {
    {"help", TValueKind::None},         {"version", TValueKind::None},     {"new-saver", TValueKind::Text},
    {"name", TValueKind::Text},         {"pictures", TValueKind::Text},    {"subfolders", TValueKind::None},
    {"music", TValueKind::Text},        {"no-music", TValueKind::None},    {"interval", TValueKind::Seconds},
    {"speed", TValueKind::Speed},       {"shuffle", TValueKind::None},     {"in-order", TValueKind::None},
    {"saver", TValueKind::Text},        {"xscreensaver-setup", TValueKind::None},
    {"music-subfolders", TValueKind::None},
    {"idle", TValueKind::None},         {"once", TValueKind::None},
    {"caption", TValueKind::Text},      {"exclude", TValueKind::Text},
    {"layout", TValueKind::Text},
    {"keys-steer", TValueKind::None},
    {"motion", TValueKind::None},
    {"order", TValueKind::Text},
};

// A linear search returning a pointer into the static table, or nullptr for a name not listed.
const TLongOption* FindOption(const QString& name)
{
    for (const TLongOption& known : kLongOptions) {
        if (name == QLatin1String(known.Name))
            return &known;
    }
    return nullptr;
}

// A screen-saver mode as hosts pass it: "/" or "-", then the mode's letter
// (S show, C settings dialog, P preview, A password change) in either case,
// and whatever the host adds without a "/" ("/c:1234", "/screen"). Anything
// else in that place is a typo or a path ("-v", "/x", "/srv/photos"), and
// running the show with the keyboard grabbed would be the worst answer.
bool IsModeArgument(const QString& argument)
{
    // Traces: "/s", "-S" and "/c:1234" pass; "-v" fails on its letter, and "/srv/photos" fails on
    // the '/' after "/s". Host forms such as "-root" never get here, since the loop checks them
    // first.
    if (argument.size() < 2 || (argument[0] != QLatin1Char('/') && argument[0] != QLatin1Char('-')))
        return false;
    const QChar letter = argument[1].toLower();
    const bool known = letter == QLatin1Char('s') || letter == QLatin1Char('c') || letter == QLatin1Char('p')
                       || letter == QLatin1Char('a');
    return known && !argument.mid(2).contains(QLatin1Char('/'));
}

// /p and /a take the host's window as the next argument.
bool ModeTakesWindow(const QString& mode)
{
    // Precondition: `mode` passed IsModeArgument, so it has at least two characters.
    const QChar letter = mode[1].toLower();
    return letter == QLatin1Char('p') || letter == QLatin1Char('a');
}

// A whole decimal number in [low, high]; nothing else (no sign, blanks or
// hexadecimal: these are counts a user types).
std::optional<int> WholeNumber(const QString& text, int low, int high)
{
    // At most ten digits, all checked, so toLongLong cannot overflow and leading zeros are
    // accepted ("007" gives 7).
    if (text.isEmpty() || text.size() > 10)
        return std::nullopt;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    }
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok);
    // For --interval the bound is INT_MAX / 1000 = 2147483, so "2147483" passes and "2147484"
    // fails.
    if (!ok || value < low || value > high)
        return std::nullopt;
    return static_cast<int>(value);
}

// Only Action and Error are set; every other field keeps its default.
TProgramOptions Failed(const QString& message)
{
    TProgramOptions result;
    result.Action = TProgramAction::Error;
    result.Error = message;
    return result;
}

}  // namespace

// The optional overrides are tested for presence, not value, so --in-order (Shuffle false) or
// --no-music (PlayMusic false) alone still make this true.
bool TShowOverrides::Any() const
{
    return Interval || Speed || !Pictures.isEmpty() || SubFolders || !Exclude.isEmpty() || !Music.isEmpty()
           || MusicSubFolders || PlayMusic || Shuffle || Order || Caption || Layout || KeysSteer
           || Motion;
}

// Rejects names that would leave the folder or be read back as an option ("..", "a/b", "-x"),
// names longer than 200 UTF-8 bytes, and any control character.
bool ValidSaverName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")
        || name.startsWith(QLatin1Char('-')) || name.contains(QLatin1Char('/')) || name.toUtf8().size() > 200)
        return false;
    for (const QChar c : name) {
        if (c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

TProgramOptions ParseProgramOptions(const QStringList& arguments)
{
    TProgramOptions result;
    bool newSaver = false;
    bool xscreensaverSetup = false;
    bool idle = false;
    bool optionsEnded = false;  // after "--" every argument is a mode or a window
    QString mode;               // the screen-saver mode argument, once seen
    // Set after /p or /a so the next plain argument is taken as their window.
    bool windowExpected = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        // Only the first "--" ends the options; a later one is handled like any other argument.
        if (!optionsEnded && argument == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        // The arguments hosts use to name a window: they and the window id
        // after them belong to the run-mode parser.
        if (const THostWindowForm form = HostWindowForm(argument); form != THostWindowForm::None) {
            result.ModeArguments << argument;
            // When the form expecting a window id is the last argument, it is passed on alone.
            if (form == THostWindowForm::WindowIdNext && i + 1 < arguments.size())
                result.ModeArguments << arguments.at(++i);
            continue;
        }
        // "-h" is the only short option; it returns at once, so arguments after it are never
        // checked.
        if (!optionsEnded && argument == QLatin1String("-h")) {
            result.Action = TProgramAction::Help;
            return result;
        }
        // After "--" an argument that begins with "--" also lands here and must be a mode or a
        // window.
        if (optionsEnded || !argument.startsWith(QLatin1String("--"))) {
            if (windowExpected) {
                // The window id after /p or /a: a number, or anything else
                // for window 0, as the run-mode parser reads it.
                windowExpected = false;
                result.ModeArguments << argument;
            } else if (!mode.isEmpty()) {
                // Only one mode is allowed: "/s /c" fails on "/c".
                return Failed(QStringLiteral("unexpected argument '%1' after the mode '%2'").arg(argument, mode));
            } else if (!IsModeArgument(argument)) {
                return Failed(QStringLiteral("unknown mode or option '%1' (the modes are /s, /c, /p WINDOW "
                                             "and /a WINDOW)")
                                  .arg(argument));
            } else {
                mode = argument;
                windowExpected = ModeTakesWindow(argument);
                result.ModeArguments << argument;
            }
            continue;
        }
        // Worked trace: "--interval=10" has '=' at 10, so the name is mid(2, 8) = "interval" and
        // the value is "10"; with no '=' the whole rest is the name.
        const qsizetype equals = argument.indexOf(QLatin1Char('='));
        const QString name = argument.mid(2, equals < 0 ? -1 : equals - 2);
        const TLongOption* known = FindOption(name);
        if (known == nullptr)
            return Failed(QStringLiteral("unrecognized option '%1'").arg(argument.left(equals < 0 ? -1 : equals)));
        QString value;
        if (known->Value == TValueKind::None) {
            if (equals >= 0)
                return Failed(QStringLiteral("option '--%1' doesn't allow an argument").arg(name));
        } else if (equals >= 0) {
            value = argument.mid(equals + 1);
        } else if (i + 1 < arguments.size()) {
            // The next argument is taken as the value even when it starts with "--": "--name
            // --pictures" names the saver "--pictures".
            value = arguments.at(++i);
        } else {
            return Failed(QStringLiteral("option '--%1' requires an argument").arg(name));
        }

        // --help and --version return at once, so later arguments are never checked.
        if (name == QLatin1String("help")) {
            result.Action = TProgramAction::Help;
            return result;
        }
        if (name == QLatin1String("version")) {
            result.Action = TProgramAction::Version;
            return result;
        }
        // Text values must be non-empty: "--name=" and "--pictures ''" both fail here.
        if (known->Value == TValueKind::Text && value.isEmpty())
            return Failed(QStringLiteral("option '--%1' needs a value that is not empty").arg(name));
        if (name == QLatin1String("new-saver")) {
            newSaver = true;
            result.NewSaverFolder = value;
        } else if (name == QLatin1String("xscreensaver-setup")) {
            xscreensaverSetup = true;
        } else if (name == QLatin1String("idle")) {
            idle = true;
        } else if (name == QLatin1String("once")) {
            result.Once = true;
        } else if (name == QLatin1String("saver")) {
            result.Saver = value;
        } else if (name == QLatin1String("name")) {
            result.NewSaverName = value;
        } else if (name == QLatin1String("pictures")) {
            // --pictures, --music and --exclude accumulate over repeats; every other option keeps
            // its last value.
            result.Overrides.Pictures << value;
        } else if (name == QLatin1String("subfolders")) {
            result.Overrides.SubFolders = true;
        } else if (name == QLatin1String("music-subfolders")) {
            result.Overrides.MusicSubFolders = true;
        } else if (name == QLatin1String("music")) {
            result.Overrides.Music << value;
        } else if (name == QLatin1String("no-music")) {
            result.Overrides.PlayMusic = false;
        } else if (name == QLatin1String("shuffle")) {
            result.Overrides.Shuffle = true;
        } else if (name == QLatin1String("in-order")) {
            result.Overrides.Shuffle = false;
        } else if (name == QLatin1String("exclude")) {
            const QStringList patterns = settings::SplitExcludePatterns(value);
            // Patterns may come several to a value, split on ';', and are merged with those of
            // earlier --exclude options.
            if (patterns.isEmpty())
                return Failed(QStringLiteral("invalid --exclude '%1': give a name or a mask such as '*.tmp'").arg(value));
            result.Overrides.Exclude = settings::MergedExcludePatterns(result.Overrides.Exclude, patterns);
        } else if (name == QLatin1String("order")) {
            if (value != QLatin1String("random") && value != QLatin1String("on-this-day")
                && value != QLatin1String("recent-first"))
                return Failed(QStringLiteral("invalid order '%1': give random, on-this-day or recent-first").arg(value));
            // "random" is kept as an empty Order: present, so Any() counts it, but empty, so
            // WriteSettings writes no ShuffleOrder key.
            result.Overrides.Order = value == QLatin1String("random") ? QString() : value;
            result.Overrides.Shuffle = true;
        } else if (name == QLatin1String("caption")) {
            result.Overrides.Caption = value;
        } else if (name == QLatin1String("layout")) {
            const std::optional<picture::TPictureLayout> layout = picture::LayoutFromName(value);
            if (!layout)
                return Failed(QStringLiteral("invalid layout '%1': give %2").arg(value, picture::LayoutNames().join(QStringLiteral(", "))));
            // Stored as the layout's numeric value, the form the settings file's Layout key takes.
            result.Overrides.Layout = static_cast<int>(*layout);
        } else if (name == QLatin1String("keys-steer")) {
            result.Overrides.KeysSteer = true;
        } else if (name == QLatin1String("motion")) {
            result.Overrides.Motion = true;
        } else if (name == QLatin1String("interval")) {
            // The step timer counts milliseconds in an int.
            const std::optional<int> seconds = WholeNumber(value, 0, std::numeric_limits<int>::max() / 1000);
            if (!seconds)
                return Failed(QStringLiteral("invalid interval '%1': give whole seconds, 0 or more").arg(value));
            // Zero is allowed and means the show stays on one picture.
            result.Overrides.Interval = seconds;
        } else if (name == QLatin1String("speed")) {
            // Only 1 to 5; "0" and "6" are refused.
            const std::optional<int> speed = WholeNumber(value, 1, 5);
            if (!speed)
                return Failed(QStringLiteral("invalid speed '%1': give 1 (slowest) to 5 (fastest)").arg(value));
            result.Overrides.Speed = speed;
        }
    }

    // --idle is checked first, so it wins over the other actions, and anything else given with it
    // fails.
    if (idle) {
        if (newSaver || xscreensaverSetup || !result.ModeArguments.isEmpty() || result.Overrides.Any())
            return Failed(QStringLiteral("--idle takes --saver SAVER and --once only"));
        result.Action = TProgramAction::Idle;
        return result;
    }
    // Reached only without --idle, so --once is always an error here.
    if (result.Once)
        return Failed(QStringLiteral("--once belongs to --idle"));
    // --xscreensaver-setup allows only --saver, so a saver made by --new-saver can be named.
    if (xscreensaverSetup) {
        if (newSaver || !result.ModeArguments.isEmpty() || result.Overrides.Any())
            return Failed(QStringLiteral("--xscreensaver-setup takes --saver SAVER only"));
        result.Action = TProgramAction::XScreenSaverSetup;
        return result;
    }
    // --new-saver needs --name and --pictures, no mode and no --saver; --music and the other
    // overrides are optional.
    if (newSaver) {
        if (!result.ModeArguments.isEmpty())
            return Failed(QStringLiteral("--new-saver takes no mode argument ('%1')").arg(result.ModeArguments.front()));
        // An empty name can only mean --name was not given, since empty Text values were refused
        // above.
        if (result.NewSaverName.isEmpty())
            return Failed(QStringLiteral("--new-saver needs --name NAME"));
        if (!ValidSaverName(result.NewSaverName))
            return Failed(QStringLiteral("invalid saver name '%1': give a file name without '/'")
                              .arg(result.NewSaverName));
        // The saver started through its link reads the settings file of its
        // base name, which ends at the name's extension.
        if (const QString base = settings::SaverBaseNameOf(result.NewSaverName); base != result.NewSaverName)
            return Failed(QStringLiteral("invalid saver name '%1': it would read the settings file '%2.002'; "
                                         "give a name without '.'")
                              .arg(result.NewSaverName, base));
        if (result.Overrides.Pictures.isEmpty())
            return Failed(QStringLiteral("--new-saver needs --pictures FOLDER"));
        if (!result.Saver.isEmpty())
            return Failed(QStringLiteral("--saver does not go with --new-saver"));
        result.Action = TProgramAction::NewSaver;
        return result;
    }
    // Without --new-saver, --name has nothing to name.
    if (!result.NewSaverName.isEmpty())
        return Failed(QStringLiteral("--name belongs to --new-saver"));
    // Overrides or --saver without a mode start the show: "imagesaver --pictures ~/Photos" runs as
    // if "/s" were given. With no arguments at all the list stays empty for ParseCommandLine.
    if (result.ModeArguments.isEmpty() && (result.Overrides.Any() || !result.Saver.isEmpty()))
        result.ModeArguments << QStringLiteral("/s");
    // The run-mode parser receives the mode, its window and any host window arguments collected
    // above, never the long options.
    result.Command = ParseCommandLine(result.ModeArguments);
    return result;
}

// QString::arg replaces every %1 in the text, so the program name appears in each usage and
// example line.
QString UsageText(const QString& program)
{
    return QStringLiteral(
               "Usage: %1                       open the settings dialog\n"
               "  or:  %1 /s [OPTION]...        run the full-screen show\n"
               "  or:  %1 --new-saver DIR --name NAME --pictures FOLDER [OPTION]...\n"
               "An image slide-show screen saver. It shows the pictures and plays the music\n"
               "that a saver's settings file lists. Installed as imagesaver, with no settings\n"
               "file beside it, the program is your own saver: its settings dialog chooses\n"
               "the pictures and music and keeps them in ~/.config/imagesaver/imagesaver.002.\n"
               "A saver link such as ~/savers/Holidays reads Holidays.002 beside the link.\n"
               "\n"
               "Screen-saver modes:\n"
               "  (none), /c              open the settings dialog\n"
               "  /s                      run the full-screen show until a key or a click\n"
               "  /p WINDOW               show a preview inside the X11 window WINDOW\n"
               "  /a WINDOW               change the screen-saver password (no provider here)\n"
               "  -root, --root           draw into the window that XScreenSaver names\n"
               "  -window-id WINDOW, --window-id WINDOW\n"
               "                          draw into WINDOW, without music (XScreenSaver's\n"
               "                          settings preview)\n"
               "\n"
               "Settings for this run only (they override the settings file; alone they\n"
               "start the show):\n"
               "      --pictures=FOLDER   show the pictures in FOLDER (every format the\n"
               "                          program reads) instead of the saver's own; may be\n"
               "                          given more than once, and may name a picture file\n"
               "      --subfolders        let the --pictures folders include their sub-folders\n"
               "      --exclude=PATTERN   leave out the files and sub-folders of the picture\n"
               "                          folders whose names match PATTERN ('Old scans',\n"
               "                          '*.tmp'; repeatable, or several separated by ';').\n"
               "                          A file server's own folders (@eaDir, #recycle) and\n"
               "                          hidden ones are always left out\n"
               "      --music=FOLDER      play the music in FOLDER (or a file; repeatable)\n"
               "      --music-subfolders  let the --music folders include their sub-folders\n"
               "                          (an Artist/Album library), album by album\n"
               "      --no-music          play no music\n"
               "      --interval=SECONDS  show each picture SECONDS long (0: stay on one)\n"
               "      --speed=N           transition speed from 1 (slowest) to 5 (fastest)\n"
               "      --shuffle           shuffled: every picture once before any again\n"
               "      --in-order          pictures in the order listed\n"
               "      --order=ORDER       shuffled, in the order ORDER: 'random', 'on-this-day'\n"
               "                          (each round begins with the photos taken on today's\n"
               "                          date in earlier years, then this week's) or\n"
               "                          'recent-first' (recent photos more likely early in\n"
               "                          each round); both read the photos' dates beside the\n"
               "                          show into ~/.cache/imagesaver and deal as 'random'\n"
               "                          what is not indexed yet\n"
               "      --caption=TEMPLATE  caption each photo from its own metadata: 'date',\n"
               "                          'date-and-place', or a template of the fields {date}\n"
               "                          {time} {place} {camera} {title} {folder} {file}\n"
               "                          {years-ago}; 'none' for the saver's own captions\n"
               "      --layout=LAYOUT     'fit' (the whole picture, bars beside it), 'fill'\n"
               "                          (the screen covered, at most 15 % of each side\n"
               "                          cropped), 'blur' (the whole picture over a blurred\n"
               "                          copy of itself), 'pairs' (two portrait photos side\n"
               "                          by side on a landscape screen, others as 'fit')\n"
               "      --keys-steer        let the keys steer the show (see Keys below); a show\n"
               "                          of settings for one run always lets them\n"
               "      --motion            slow motion: each picture drifts and zooms gently\n"
               "                          (at most 1.2 times) while it is held\n"
               "      --saver=SAVER       show the saver SAVER (its link or its .002 file)\n"
               "                          instead of the one this program's name selects\n"
               "\n"
               "Making a saver:\n"
               "      --new-saver=DIR     write the settings file DIR/NAME.002 and the link\n"
               "                          DIR/NAME to this program, then print how to run it\n"
               "      --name=NAME         the new saver's name (required)\n"
               "  --pictures is required; --subfolders, --exclude, --music, --music-subfolders\n"
               "  and the settings above go into the new saver's settings file. An existing\n"
               "  saver is never replaced.\n"
               "\n"
               "Keys during a show of settings for one run, or of your own saver with \"Keys\n"
               "steer the show\" ticked in its settings (a saver package ends on any key, and\n"
               "under XScreenSaver the keys are XScreenSaver's):\n"
               "  Space                   pause or resume the show and its music\n"
               "  Right, Page Down        the next picture at once\n"
               "  Left, Page Up           the picture before, back through the last 1000 shown\n"
               "  I                       show or hide the picture's name, folder, date, size\n"
               "                          (of each photo of a portrait pair)\n"
               "  H                       never show this photo again, both of a pair (the\n"
               "                          photos stay; the list is\n"
               "                          ~/.local/state/imagesaver/hidden.txt, and\n"
               "                          the settings dialog's Unhide button empties it)\n"
               "  Escape, any other key   end the show, as the exit settings say\n"
               "\n"
               "  -h, --help              display this help and exit\n"
               "      --version           output version information and exit\n"
               "  --                      end the options: a mode and its window follow\n"
               "\n"
               "Examples:\n"
               "  %1 --new-saver ~/savers --name Holidays --pictures ~/Photos --subfolders \\\n"
               "      --music ~/Music     make the saver ~/savers/Holidays\n"
               "  ~/savers/Holidays /s    run it full screen; ~/savers/Holidays alone opens\n"
               "                          its settings\n"
               "  %1 --pictures ~/Photos --interval 10\n"
               "                          show a folder without making a saver\n"
               "\n"
               "XScreenSaver:\n"
               "      --xscreensaver-setup  add \"Image Saver\" (with --saver SAVER: a saver made\n"
               "                          with --new-saver) to the programs: list in\n"
               "                          ~/.xscreensaver, then pick it in xscreensaver-settings.\n"
               "  With the picture folder left empty there, the show plays your own saver's\n"
               "  pictures, or with none chosen XScreenSaver's image folder (imageDirectory).\n"
               "\n"
               "Starting by itself (GNOME, KDE Plasma, wlroots compositors, X11):\n"
               "      --idle              watch the session and run the show (your own saver,\n"
               "                          or --saver SAVER) once the input has been left\n"
               "                          alone for the minutes set in idle.ini beside your\n"
               "                          own saver (StartAfterMinutes, default 5);\n"
               "                          never while a program keeps the session awake (a\n"
               "                          film, a call), and the desktop's lock ends the\n"
               "                          show. Runs in the foreground, one per session;\n"
               "                          imagesaver-idle.service starts it at login\n"
               "      --once              with --idle: end after the first show\n"
               "\n"
               "IMAGESAVER_DEBUG=1 writes to standard error why a picture, track or setting\n"
               "was skipped, and each decision of --idle. Exit status: 0 on success, 1 when\n"
               "a saver cannot be written, there is no display or Image Saver (or with\n"
               "--idle its watcher) is already running, 2 for a mistake on the command line\n"
               "(also a --pictures or --music path that does not exist).\n")
        .arg(program);
}

// %1 is the program name as invoked and %2 the build's version string.
QString VersionText(const QString& program)
{
    // The authors have not chosen a licence yet: say so rather than name one.
    return QStringLiteral("%1 (Image Saver) %2\n"
                          "Copyright (C) 2026 Image Saver developers.\n"
                          "No licence has been granted yet; see the copyright file.\n")
        .arg(program, QLatin1String(IMAGESAVER_VERSION));
}

// The error and a pointer to --help, both prefixed with the program name, in the shape
// command-line tools commonly use.
QString ErrorText(const QString& program, const QString& error)
{
    return QStringLiteral("%1: %2\nTry '%1 --help' for more information.\n").arg(program, error);
}

}  // namespace imagesaver::startup
