// Turning the command line into a run mode.
#include <gtest/gtest.h>

#include "startup/command_line.h"
#include "startup/program_options.h"
#include "startup/show_overrides.h"

#include <QFile>
#include <QTemporaryDir>

namespace imagesaver::startup {

// Each case below runs through ParseCommandLine and must give the listed mode and host window. The
// table shows the parser's leniency: an empty list opens Settings, but a list holding one empty
// string, and unknown words such as "xs", "/x" or "s", start the Show. A mode that needs a window
// ("/p", "/a") falls back to Settings when no second argument follows, and the colon form
// "/p:1234" is not read as a window at all.
TEST(CommandLine, RunModes)
{
    // One row: the argument list, the mode expected and the host window expected, which is 0 where
    // none is given or the text does not parse.
    struct Case {
        QStringList Arguments;
        TRunMode Mode;
        quint32 Host;
    };
    const Case cases[] = {
        {{}, TRunMode::Settings, 0},
        {{QStringLiteral("/c")}, TRunMode::SettingsForHost, 0},
        {{QStringLiteral("/C")}, TRunMode::SettingsForHost, 0},
        {{QStringLiteral("-c")}, TRunMode::SettingsForHost, 0},
        {{QStringLiteral("/c:1234")}, TRunMode::SettingsForHost, 0},
        {{QStringLiteral("/s")}, TRunMode::Show, 0},
        {{QStringLiteral("/S")}, TRunMode::Show, 0},
        {{QStringLiteral("-s")}, TRunMode::Show, 0},
        {{QStringLiteral("xs")}, TRunMode::Show, 0},
        {{QStringLiteral("/x")}, TRunMode::Show, 0},
        {{QStringLiteral("/screen")}, TRunMode::Show, 0},
        {{QStringLiteral("-root")}, TRunMode::Show, 0},
        {{QStringLiteral("-window-id"), QStringLiteral("0x400007")}, TRunMode::Show, 0},
        {{QStringLiteral("s")}, TRunMode::Show, 0},  // one character: the show
        {{QString()}, TRunMode::Show, 0},
        {{QStringLiteral("/p"), QStringLiteral("1234")}, TRunMode::Preview, 1234},
        {{QStringLiteral("/P"), QStringLiteral("1234"), QStringLiteral("extra")}, TRunMode::Preview, 1234},
        {{QStringLiteral("/p")}, TRunMode::Settings, 0},
        {{QStringLiteral("/p:1234")}, TRunMode::Settings, 0},
        {{QStringLiteral("/p"), QStringLiteral("abc")}, TRunMode::Preview, 0},
        {{QStringLiteral("/a"), QStringLiteral("1234")}, TRunMode::PasswordChange, 1234},
        {{QStringLiteral("/a"), QStringLiteral("abc")}, TRunMode::PasswordChange, 0},
        {{QStringLiteral("/a")}, TRunMode::Settings, 0},
        {{QStringLiteral("/\u00e4")}, TRunMode::Show, 0},  // only a..z are upper-cased
    };
    // Every row is checked, so one wrong row does not hide the rest.
    for (const Case& c : cases) {
        const TCommandLine line = ParseCommandLine(c.Arguments);
        // The row's arguments joined by spaces label any failure; the empty list gives an empty
        // label.
        const std::string name = c.Arguments.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(line.Mode, c.Mode) << name;
        EXPECT_EQ(line.HostWindow, c.Host) << name;
    }
}

// ParseWindowArgument cases: decimal with leading blanks or '+', hexadecimal after "0x", "$" or
// "X". "-1" wraps to 0xFFFFFFFF. Decimal is capped at 2147483647, so "2147483648" gives 0, while
// "$FFFFFFFF" is accepted. A trailing blank, stray letters, an empty text, a bare "0x", hex wider
// than 32 bits and a blank before "-0x10" all give 0.
TEST(CommandLine, WindowArgument)
{
    const std::pair<const char*, quint32> cases[] = {
        {"1234", 1234},        {"  1234", 1234},        {"+1234", 1234},   {"0x1A", 26},
        {"$1a", 26},           {"X1a", 26},             {"-1", 0xFFFFFFFFu}, {"$FFFFFFFF", 0xFFFFFFFFu},
        {"2147483647", 2147483647u}, {"2147483648", 0}, {"4294967295", 0}, {"12ab", 0},
        {"1234 ", 0},          {"", 0},                 {"abc", 0},        {"0x", 0},
        {"0x100000000", 0},    {" -0x10", 0},
    };
    // The text goes in as Latin-1, and the same text labels the failure.
    for (const auto& [text, window] : cases)
        EXPECT_EQ(ParseWindowArgument(QString::fromLatin1(text)), window) << text;
}

// The GNU-style options in front of the screen-saver modes.
TEST(ProgramOptions, ModesPassThroughAndOptionsAreTaken)
{
    // One row: the arguments, the action expected and, for Run only, the mode arguments left after
    // the options are taken.
    struct Case {
        QStringList Arguments;
        TProgramAction Action;
        QStringList Mode;
    };
    // In these rows "--interval 7 --root" takes the option and its value and leaves "--root".
    // Options alone supply "/s". "--help" wins wherever it stands, and "--" ends the options so
    // that "--help" after it is a bad mode. The value 2147484 is refused because 2147484 s × 1000
    // = 2147484000 ms exceeds 2147483647. Strict checks here refuse "xs", "/x", "s" and "" even
    // though ParseCommandLine would run them as the Show.
    const Case cases[] = {
        {{}, TProgramAction::Run, {}},
        {{"/s"}, TProgramAction::Run, {"/s"}},
        {{"-c"}, TProgramAction::Run, {"-c"}},
        {{"/p", "1234"}, TProgramAction::Run, {"/p", "1234"}},
        {{"/a", "0x10"}, TProgramAction::Run, {"/a", "0x10"}},
        {{"-root"}, TProgramAction::Run, {"-root"}},
        {{"--interval", "7", "--root"}, TProgramAction::Run, {"--root"}},
        {{"-window-id", "0x400007", "--no-music"}, TProgramAction::Run, {"-window-id", "0x400007"}},
        {{"--window-id=5"}, TProgramAction::Run, {"--window-id=5"}},
        {{"--shuffle"}, TProgramAction::Run, {"/s"}},  // settings for one run start the show
        {{"--help"}, TProgramAction::Help, {}},
        {{"-h"}, TProgramAction::Help, {}},
        {{"/s", "--help"}, TProgramAction::Help, {}},
        {{"--version"}, TProgramAction::Version, {}},
        {{"--bogus"}, TProgramAction::Error, {}},
        {{"--help=yes"}, TProgramAction::Error, {}},
        {{"--interval"}, TProgramAction::Error, {}},
        {{"--interval", "-1"}, TProgramAction::Error, {}},
        {{"--interval", "2147484"}, TProgramAction::Error, {}},  // more than an int of milliseconds
        {{"--interval", "1e3"}, TProgramAction::Error, {}},
        {{"--speed", "0"}, TProgramAction::Error, {}},
        {{"--speed=6"}, TProgramAction::Error, {}},
        {{"--pictures="}, TProgramAction::Error, {}},
        {{"--name", "x"}, TProgramAction::Error, {}},
        {{"--new-saver", "d", "--pictures", "p"}, TProgramAction::Error, {}},  // no --name
        {{"--new-saver", "d", "--name", "x"}, TProgramAction::Error, {}},      // no --pictures
        {{"--new-saver", "d", "--name", "a/b", "--pictures", "p"}, TProgramAction::Error, {}},
        {{"--new-saver", "d", "--name", "..", "--pictures", "p"}, TProgramAction::Error, {}},
        {{"/s", "--new-saver", "d", "--name", "x", "--pictures", "p"}, TProgramAction::Error, {}},
        {{"--new-saver", "d", "--name", "x", "--pictures", "p"}, TProgramAction::NewSaver, {}},
        // The forms hosts use stand; typos, paths and stray words do not
        // start the show.
        {{"/screen"}, TProgramAction::Run, {"/screen"}},
        {{"-S"}, TProgramAction::Run, {"-S"}},
        {{"/c:1234"}, TProgramAction::Run, {"/c:1234"}},
        {{"/p:1234"}, TProgramAction::Run, {"/p:1234"}},
        {{"/p", "-1"}, TProgramAction::Run, {"/p", "-1"}},
        {{"/a"}, TProgramAction::Run, {"/a"}},
        {{"-v"}, TProgramAction::Error, {}},
        {{"-V"}, TProgramAction::Error, {}},
        {{"/x"}, TProgramAction::Error, {}},
        {{"xs"}, TProgramAction::Error, {}},
        {{"s"}, TProgramAction::Error, {}},
        {{""}, TProgramAction::Error, {}},
        {{"/srv/photos"}, TProgramAction::Error, {}},
        {{"Photos"}, TProgramAction::Error, {}},
        {{"/s", "extra"}, TProgramAction::Error, {}},
        {{"/p", "1234", "extra"}, TProgramAction::Error, {}},
        {{"-root", "/s", "/c"}, TProgramAction::Error, {}},
        // "--" ends the options.
        {{"--", "/s"}, TProgramAction::Run, {"/s"}},
        {{"--shuffle", "--", "-root"}, TProgramAction::Run, {"-root"}},
        {{"--", "--help"}, TProgramAction::Error, {}},
        {{"--", "-h"}, TProgramAction::Error, {}},
        {{"/s", "--", "--"}, TProgramAction::Error, {}},
    };
    for (const Case& c : cases) {
        const TProgramOptions options = ParseProgramOptions(c.Arguments);
        const std::string name = c.Arguments.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(options.Action, c.Action) << name;
        // ModeArguments and Command only mean something for Run, so the other actions skip these
        // checks.
        if (c.Action == TProgramAction::Run) {
            EXPECT_EQ(options.ModeArguments, c.Mode) << name;
            // Start-up reads the mode from here alone.
            const TCommandLine line = ParseCommandLine(c.Mode);
            // Command must match a fresh ParseCommandLine of the expected mode arguments, so the
            // two parsers cannot drift apart.
            EXPECT_EQ(options.Command.Mode, line.Mode) << name;
            EXPECT_EQ(options.Command.HostWindow, line.HostWindow) << name;
        }
        // The invariant is that an error text is present exactly when the action is Error.
        EXPECT_EQ(options.Action == TProgramAction::Error, !options.Error.isEmpty()) << name;
    }
}

// These are settings for one run. Repeated list options add up in order, in both the "--x v" and
// "--x=v" forms. Of two opposed switches the last one wins. The trailing "/s" stays as the mode.
TEST(ProgramOptions, SettingsForOneRun)
{
    const TProgramOptions options = ParseProgramOptions(
        {"--interval=10", "--speed", "5", "--pictures", "~/Photos", "--pictures=/srv/more", "--subfolders",
         "--music", "/srv/music", "--no-music", "--shuffle", "--in-order", "--caption", "{date} ({camera})",
         "--exclude", "Old scans; *.tmp", "--exclude=OLD SCANS;draft?", "--layout=Blur", "/s"});
    ASSERT_EQ(options.Action, TProgramAction::Run);
    EXPECT_EQ(options.ModeArguments, QStringList{"/s"});
    EXPECT_EQ(options.Overrides.Interval, 10);
    EXPECT_EQ(options.Overrides.Speed, 5);
    // Both spellings of --pictures land in one list, first given first.
    EXPECT_EQ(options.Overrides.Pictures, QStringList({"~/Photos", "/srv/more"}));
    EXPECT_TRUE(options.Overrides.SubFolders);
    // The music folder is kept even though the later --no-music turns PlayMusic off.
    EXPECT_EQ(options.Overrides.Music, QStringList{"/srv/music"});
    EXPECT_EQ(options.Overrides.PlayMusic, false);
    // Shuffle is false: --in-order came after --shuffle.
    EXPECT_EQ(options.Overrides.Shuffle, false);  // the last of --shuffle and --in-order counts
    EXPECT_EQ(options.Overrides.Caption, QStringLiteral("{date} ({camera})"));
    // --exclude splits on ';' and trims blanks. "OLD SCANS" is dropped as a case-insensitive
    // repeat of "Old scans", and the first spelling is kept.
    EXPECT_EQ(options.Overrides.Exclude, QStringList({"Old scans", "*.tmp", "draft?"}));
    // With only a mode given, no override is set.
    EXPECT_FALSE(ParseProgramOptions({"/s"}).Overrides.Any());
    // --keys-steer and --motion are off unless named, and either one alone starts a show with
    // "/s".
    EXPECT_FALSE(options.Overrides.KeysSteer);
    const TProgramOptions steered = ParseProgramOptions({"--keys-steer"});
    EXPECT_TRUE(steered.Overrides.KeysSteer);
    EXPECT_FALSE(options.Overrides.Motion);
    const TProgramOptions moving = ParseProgramOptions({"--motion"});
    EXPECT_TRUE(moving.Overrides.Motion);
    EXPECT_EQ(moving.ModeArguments, QStringList{"/s"});  // alone, it starts a show
    EXPECT_EQ(steered.ModeArguments, QStringList{"/s"});
    // An --exclude holding only separators and blanks is refused.
    EXPECT_EQ(ParseProgramOptions({"--exclude", " ; "}).Action, TProgramAction::Error);
    // --order names a shuffle; "random" is the plain one.
    for (const auto& [word, stored] : {std::pair{"on-this-day", "on-this-day"}, std::pair{"recent-first", "recent-first"},
                                        std::pair{"random", ""}}) {
        // --order turns Shuffle back on even after --in-order. The word "random" is stored as an
        // empty Order.
        const TProgramOptions ordered = ParseProgramOptions({"--in-order", "--order", word});
        EXPECT_EQ(ordered.Overrides.Order, QString::fromLatin1(stored)) << word;
        EXPECT_EQ(ordered.Overrides.Shuffle, true) << word;
    }
    // Words outside the known orders are refused.
    EXPECT_EQ(ParseProgramOptions({"--order", "newest"}).Action, TProgramAction::Error);
    // An exclude entry beginning with '@' is accepted, and with no mode given the show starts.
    EXPECT_EQ(ParseProgramOptions({"--exclude", "@tmp"}).ModeArguments, QStringList{"/s"});
    // "Blur" matches case-insensitively. Layouts are numbered as the error text lists them, so
    // blur is 2 and pairs is 3.
    EXPECT_EQ(options.Overrides.Layout, 2);
    // Alone, a layout starts the show; an unknown one is refused by name.
    EXPECT_EQ(ParseProgramOptions({"--layout", "fill"}).ModeArguments, QStringList{"/s"});
    EXPECT_EQ(ParseProgramOptions({"--layout", "pairs"}).Overrides.Layout, 3);
    // An unknown layout is named in the error, followed by every accepted name.
    EXPECT_EQ(ParseProgramOptions({"--layout", "stretch"}).Error,
              QStringLiteral("invalid layout 'stretch': give fit, fill, blur, pairs"));
}

// ErrorText puts the program's name in front and adds a line saying where help is. "--bogus=1" is
// reported without its value.
TEST(ProgramOptions, ErrorsNameTheOptionAndWhereHelpIs)
{
    EXPECT_EQ(ErrorText("Holidays", ParseProgramOptions({"--bogus=1"}).Error),
              "Holidays: unrecognized option '--bogus'\nTry 'Holidays --help' for more information.\n");
    // The usage text must mention every option and the show's keys ("Space", "Left"), so a new
    // option left out of it fails here.
    const QString usage = UsageText("imagesaver");
    for (const char* option : {"/s", "/p WINDOW", "--root", "--window-id", "--new-saver", "--name", "--pictures",
                               "--subfolders", "--music", "--no-music", "--interval", "--speed", "--shuffle",
                               "--in-order", "--caption", "--exclude", "--layout", "--order", "--keys-steer", "--motion", "--help", "--version", "Space", "Left"})
        EXPECT_TRUE(usage.contains(QLatin1String(option))) << option;
}

// The installed program without a settings file beside it is the user's own
// saver, kept with the user's settings.
TEST(PersonalSaver, OnlyTheProgramWithoutASettingsFileBesideIt)
{
    // The temporary directory holds both the config home and the program paths, so nothing outside
    // it is read.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The variable is process-wide, so it is unset again at the end to keep it from other tests.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath("config")));
    // A program named imagesaver with no settings file beside it maps to imagesaver/imagesaver
    // under the config home.
    EXPECT_EQ(PersonalSaverPath(dir.filePath("bin/imagesaver")), dir.filePath("config/imagesaver/imagesaver"));
    // A program of another name gives no personal path.
    EXPECT_EQ(PersonalSaverPath(dir.filePath("savers/Holidays")), std::nullopt);
    // An "imagesaver.002" beside the program makes it a saver of its own, which has no personal
    // path either.
    QFile beside(dir.filePath("imagesaver.002"));
    ASSERT_TRUE(beside.open(QIODevice::WriteOnly));
    beside.close();
    EXPECT_EQ(PersonalSaverPath(dir.filePath("imagesaver")), std::nullopt);
    qunsetenv("XDG_CONFIG_HOME");
}

}  // namespace imagesaver::startup
