// The program's entry: one instance per user, the command line turned into a
// run mode, the saver's catalogue loaded, then the window of the mode.

#include <QApplication>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "dialog/dialog_entry.h"
#include "platform/debug_log.h"
#include "platform/display_reachability.h"
#include "platform/display_session.h"
#include "platform/foreground_window.h"
#include "platform/instance_lock.h"
#include "platform/library_output.h"
#include "platform/platform_start.h"
#include "platform/memory_tuning.h"
#include "platform/quiet_sound_libraries.h"
#include "platform/shell_words.h"
#include "platform/standard_descriptors.h"
#include "picture/picture_formats.h"
#include "platform/termination_signals.h"
#include "platform/x11_window.h"
#include "settings/media_lists.h"
#include "settings/picture_source.h"
#include "settings/picture_walk.h"
#include "settings/saver.h"
#include "settings/saver_settings.h"
#include "show/show_entry.h"
#include "show/show_notice.h"
#include "startup/command_line.h"
#include "startup/host_arguments.h"
#include "startup/idle_mode.h"
#include "startup/new_saver.h"
#include "startup/program_options.h"
#include "startup/saver_opening.h"
#include "startup/show_overrides.h"
#include "startup/xscreensaver_setup.h"

namespace imagesaver::startup {
namespace {

// Qt aborts the process when it finds no display; say so in one line instead.
bool DisplayAvailable()
{
    const QString problem = platform::DisplayUnreachableReason();
    if (problem.isEmpty())
        return true;
    std::fprintf(stderr, "imagesaver: %s\n", problem.toLocal8Bit().constData());
    return false;
}

// The show reports nothing to the user; Qt's own warnings about pictures or
// sound devices belong in the debug log's company, not on every terminal.
void QuietQtUnlessDebugging()
{
    if (!platform::DebugLogEnabled())
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false\n*.warning=false"));
}

// The window of the mode, with its event loop; the result is the program's.
// `host`: the window XScreenSaver named for the show; `show`: what a show
// or preview shows (`record` as this run left it).
int RunModeWindow(const TProgramOptions& options, std::optional<std::uint32_t> host, settings::TSaver& saver,
                  const show::TShowInput& show)
{
    const bool oneRun = options.Overrides.Any();
    switch (options.Command.Mode) {
    case TRunMode::Settings:
    case TRunMode::SettingsForHost:
        return dialog::RunConfigDialog(saver);
    case TRunMode::Show: {
        const show::TShowKind kind = host                ? show::TShowKind::XScreenSaver
                                     : oneRun            ? show::TShowKind::OneRun
                                     : saver.IsUsersOwn() ? show::TShowKind::OwnSaver
                                                         : show::TShowKind::Package;
        return show::RunFullscreenShow(show, host, kind);
    }
    case TRunMode::Preview:
        return show::RunPreview(show, options.Command.HostWindow);
    case TRunMode::PasswordChange:
        show::RunPasswordChange(options.Command.HostWindow);  // its result is ignored
        return 0;
    }
    return 0;
}

QStringList ProgramArguments(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

// The name the program was started by, for its messages (a saver link's own
// name, as GNU programs use theirs).
QString ProgramName(int argc, char** argv)
{
    const QString name = argc > 0 ? QFileInfo(QString::fromLocal8Bit(argv[0])).fileName() : QString();
    return name.isEmpty() ? QStringLiteral("imagesaver") : name;
}

// XScreenSaver starts one module per screen, each with its own window, and
// its settings tool runs a full-size preview beside its small one. A show
// beyond the first shows the pictures under its window's slot of one lock
// (so each window still gets one show, and no lock file is left per window).
// Only the show runs in such a window: a dialog, preview or password change
// started beside a running instance ends as before, whatever window its
// arguments name.
bool RunsOnAnotherXScreenSaverScreen(const TProgramOptions& options, std::optional<std::uint32_t> window)
{
    if (options.Command.Mode != TRunMode::Show)
        return false;
    return window && *window != 0
           && platform::AcquireInstanceSlot(QStringLiteral("orbitecscreensaverimage-windows"), *window)
                  != platform::TInstanceLockResult::ilAlreadyRunning;
}

// XScreenSaver's small settings preview: the show in a "-window-id" window.
bool IsSettingsPreviewShow(const TProgramOptions& options)
{
    return options.Command.Mode == TRunMode::Show && HostIsSettingsPreview(options.ModeArguments);
}

// One show of a user plays music at a time. XScreenSaver's small settings
// preview, a window beside the options, plays none; of the other shows (one
// per screen, or the full-size preview beside the small one) the first to
// take the music lock plays it.
void ChooseWhetherThisShowPlaysMusic(const QStringList& arguments, settings::TSaverSetting& record)
{
    if (!record.PlayMusic)
        return;
    if (HostIsSettingsPreview(arguments)) {
        record.PlayMusic = false;
        return;
    }
    if (platform::AcquireInstanceLock(QStringLiteral("orbitecscreensaverimage-music")) == platform::TInstanceLockResult::ilAlreadyRunning) {
        platform::DebugLog("music", QStringLiteral("another show of this user plays the music"));
        record.PlayMusic = false;
    } else {
        platform::DebugLog("music", QStringLiteral("this show plays the music"));
    }
}

// What the process holding the single-instance lock runs, from its
// arguments: "its settings dialog", "XScreenSaver's preview of it", ...
QString HolderRunDescription(const QStringList& arguments)
{
    if (HostIsSettingsPreview(arguments))
        return QStringLiteral("XScreenSaver's preview of it");
    if (std::any_of(arguments.cbegin(), arguments.cend(),
                    [](const QString& argument) { return HostWindowForm(argument) == THostWindowForm::Root; }))
        return QStringLiteral("its show in XScreenSaver");
    const TProgramOptions options = ParseProgramOptions(arguments);
    if (options.Action != TProgramAction::Run)
        return QString();
    switch (options.Command.Mode) {
    case TRunMode::Settings:
    case TRunMode::SettingsForHost:
        return QStringLiteral("its settings dialog");
    case TRunMode::Show:
        return QStringLiteral("a show");
    case TRunMode::Preview:
        return QStringLiteral("a preview");
    case TRunMode::PasswordChange:
        return QStringLiteral("a password change");
    }
    return QString();
}

// Why a second start does nothing, in one line that names what runs and how
// to end it.
QString AlreadyRunningText()
{
    const std::optional<platform::TInstanceLockHolder> holder = platform::InstanceLockHolder();
    if (!holder)
        return QStringLiteral("Image Saver is already running (a show, a preview or a settings dialog); close it first");
    const QString what = HolderRunDescription(holder->Arguments);
    return QStringLiteral("Image Saver is already running (%1process %2); close it first, or end it with \"kill %2\"")
        .arg(what.isEmpty() ? QString() : what + QStringLiteral(", "))
        .arg(holder->Pid);
}

// A second start ends at once. One a host made (a preview, XScreenSaver, a
// show of /s that nobody started from a terminal) ends silently; a person
// who opened the settings dialog, typed /s at a terminal or asked for a show
// of folders for one run is told why nothing happens, in a message box too
// when the dialog was started from a desktop menu.
// `hostedByXScreenSaver`: XScreenSaver runs this show in its window, where
// nobody reads standard error.
int EndSecondStart(const TProgramOptions& options, bool hostedByXScreenSaver, int argc, char** argv)
{
    const TRunMode mode = options.Command.Mode;
    const bool dialog = options.Command.IsDialog();
    const bool oneRun = mode == TRunMode::Show && (options.Overrides.Any() || !options.Saver.isEmpty());
    const bool typedShow = mode == TRunMode::Show && platform::UserReadsStandardError();
    if (!(dialog || oneRun || typedShow) || hostedByXScreenSaver)
        return 0;
    const QString text = AlreadyRunningText();
    platform::TellUser(QStringLiteral("%1: %2").arg(ProgramName(argc, argv), text));
    if (dialog && !platform::UserReadsStandardError()) {
        platform::ChooseQtPlatform();
        if (!platform::DisplayUnreachableReason().isEmpty())
            return 1;
        QuietQtUnlessDebugging();
        QApplication application(argc, argv);
        dialog::TellAlreadyRunning(text);
    }
    return 1;
}

// The whole program's run; main() only hands over to it.
int RunProgram(int argc, char** argv)
{
    platform::KeepStandardDescriptorsOpen();
    platform::TuneHeapForPictures();
    // Help, version, mistakes and --new-saver need no display and no lock:
    // they answer also while a show runs.
    const TProgramOptions options = ParseProgramOptions(ProgramArguments(argc, argv));
    switch (options.Action) {
    case TProgramAction::Help:
        std::fputs(UsageText(ProgramName(argc, argv)).toLocal8Bit().constData(), stdout);
        return 0;
    case TProgramAction::Version:
        std::fputs(VersionText(ProgramName(argc, argv)).toLocal8Bit().constData(), stdout);
        return 0;
    case TProgramAction::Error:
        std::fputs(ErrorText(ProgramName(argc, argv), options.Error).toLocal8Bit().constData(), stderr);
        return 2;
    case TProgramAction::NewSaver:
        return RunNewSaver(options, ProgramName(argc, argv));
    case TProgramAction::XScreenSaverSetup:
        return RunXScreenSaverSetup(options, ProgramName(argc, argv));
    case TProgramAction::Idle:
        return RunIdleWatcher(options, ProgramName(argc, argv), argc, argv);
    case TProgramAction::Run:
        break;
    }
    const TCommandLine& command = options.Command;
    // The window XScreenSaver names for the show: it runs the show there,
    // where nobody reads standard error.
    const std::optional<std::uint32_t> xscreensaverWindow =
        HostWindowFromArguments(options.ModeArguments, platform::XScreenSaverWindowFromEnvironment());
    // A mistyped folder would otherwise give an empty show. Under
    // XScreenSaver nobody reads this: the show says it on the screen. A share
    // that does not answer within a second holds up nothing: the show starts
    // and its walk looks the paths up.
    if (!xscreensaverWindow) {
        const std::optional<QString> missing = MissingOneRunPathWithin(options.Overrides, std::chrono::seconds(1));
        if (missing && !missing->isEmpty()) {
            platform::TellUser(QStringLiteral("%1: %2").arg(ProgramName(argc, argv), *missing));
            return 2;
        }
    }

    // A second start ends at once. XScreenSaver's settings tool previews the
    // saver in a small window beside its options, from where the user goes
    // on to the saver's own settings: that preview takes only its window's
    // slot, so it keeps nobody out of the dialog.
    bool anotherScreen = false;
    if (IsSettingsPreviewShow(options)
        || platform::AcquireInstanceLock() == platform::TInstanceLockResult::ilAlreadyRunning) {
        anotherScreen = RunsOnAnotherXScreenSaverScreen(options, xscreensaverWindow);
        if (!anotherScreen)
            return EndSecondStart(options, xscreensaverWindow.has_value(), argc, argv);
    }

    // Qt and the platform layer agree on the session before anything asks
    // the desktop (the show reads the active window, to give it back).
    platform::ChooseQtPlatform();
    // The program as started, and the saver it opens (OpenStartSaver).
    const QString argv0 = argc > 0 ? QString::fromLocal8Bit(argv[0]) : QString();
    show::TNothingToShowContext notice;
    notice.OneRunPictures = options.Overrides.Pictures;
    const quint32 previousForeground = command.Mode == TRunMode::Show ? platform::CurrentForegroundWindow() : 0;
    // The saver's package may lie on a share that stopped answering: it is
    // opened on a worker, and this thread waits for it where SIGTERM and
    // SIGINT still end the program at once.
    std::optional<TStartSaver> start;
    {
        const platform::TTerminationWatch termination;
        start = OpenStartSaverUnless(options, argv0, [&] { return termination.Requested() != 0; });
        if (!start) {
            platform::DebugLog("startup", QStringLiteral("ended by signal %1 while the saver was being opened")
                                              .arg(termination.Requested()));
            termination.EndAsRequested();
        }
    }
    if (start->NoSuchSaver) {
        std::fprintf(stderr, "%s: --saver %s: no such saver (its NAME.002 file is missing)\n",
                     ProgramName(argc, argv).toLocal8Bit().constData(), options.Saver.toLocal8Bit().constData());
        return 1;
    }
    if (!start->Saver) {
        platform::TellUser(QStringLiteral("%1: %2").arg(ProgramName(argc, argv), start->Failure));
        return 1;
    }
    notice.SettingsCommand = start->SettingsCommand;
    // The opened saver: from here on it is handed to what needs it.
    settings::TSaver& saver = *start->Saver;
    settings::TSaverSetting& record = saver.Record;
    if (command.Mode != TRunMode::Show)
        notice.OneRunPictures.clear();  // settings for one run change the show alone
    notice.SaverName = saver.Place.BaseName;
    notice.HasSettingsFile = saver.Place.SettingsFileFound;
    if (command.Mode == TRunMode::Show) {
        ApplyShowOverrides(options.Overrides, record);
        // Folders given for this run stand even when they hold nothing.
        if (options.Overrides.Pictures.isEmpty())
            UseXScreenSaverPicturesWhenNoneListed(record);
        ChooseWhetherThisShowPlaysMusic(options.ModeArguments, record);
    }
    QuietQtUnlessDebugging();
    platform::QuietSoundLibraries();

    // A password change without a parent window has nothing to do.
    if (command.Mode == TRunMode::PasswordChange && command.HostWindow == 0)
        return 0;
    if (!DisplayAvailable())
        return 1;
    // Past the messages for the person at the terminal, libraries speak only
    // into the debug log.
    platform::KeepLibraryOutputForDebugLog();
    platform::BeginQuietPlatformStart();
    QApplication application(argc, argv);
    platform::EndQuietPlatformStart();
    // After the application: Qt sets a handler of its own that prints.
    platform::X11EndQuietlyWhenServerGoes();
    // The walk runs beside the show, which starts with the first picture
    // found; the source's end abandons the walk, so the exit never waits.
    std::unique_ptr<settings::TPictureSource> pictures;
    // A show lists its pictures beside itself; the dialog and the password
    // change need no list.
    if (command.ShowsPictures()) {
        const settings::TPictureExtensions extensions{picture::ReadablePictureExtensions(),
                                                      picture::UnreadablePictureExtensions()};
        pictures = settings::StartPictureWalk(record.PictureEntries, extensions, saver.ListedFolders());
    }
    const show::TShowInput show{record, pictures.get(), notice, saver.ListedFolders(), saver.File.get()};
    const int result = RunModeWindow(options, xscreensaverWindow, saver, show);
    if (previousForeground != 0)
        platform::SetForegroundWindow(previousForeground);
    return result;
}

}  // namespace
}  // namespace imagesaver::startup

int main(int argc, char** argv)
{
    return imagesaver::startup::RunProgram(argc, argv);
}
