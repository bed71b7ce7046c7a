/*
 * Makes a new saver from the command line. It first refuses when the settings file NAME.002 or the
 * link NAME would replace anything. It then sorts the --pictures and --music paths into folders
 * and files and writes the settings into a temporary folder. The staged file is read back and
 * published with a create-only write, which fails if a file of that name appeared in the meantime.
 * Only then is the link to the resolved running program made, and a failed link removes the
 * settings file it just published. XScreenSaverCommand picks the command XScreenSaver should run,
 * and RunNewSaver prints it with the run instructions.
 */
#include "startup/new_saver.h"

#include "picture/caption_template.h"
#include "platform/regular_file.h"
#include "platform/shell_words.h"
#include "platform/whole_file_write.h"
#include "platform/xscreensaver_programs.h"
#include "settings/listed_entry.h"
#include "settings/media_selection.h"
#include "settings/settings_file.h"
#include "startup/show_overrides.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace imagesaver::startup {

namespace {

// Converts to the local 8-bit encoding so paths in messages reach the terminal as the system
// spells them; no newline is added, so every caller puts its own.
void Print(std::FILE* stream, const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
}

// Removes the file at `path` only when it is still the one described by
// `made`: what another process put there since stays.
void RemoveIfSame(const QString& path, const struct stat& made)
{
    // The device and inode come from lstat, which does not follow links, so a link or new file put
    // at `path` since counts as different and stays; when lstat fails because the file is already
    // gone, nothing is unlinked.
    struct stat now {};
    const QByteArray native = QFile::encodeName(path);
    if (::lstat(native.constData(), &now) == 0 && now.st_dev == made.st_dev && now.st_ino == made.st_ino)
        ::unlink(native.constData());
}

// Prints "program: message" to standard error and returns 1, the failing exit status, so callers
// can end with `return Fail(...)`.
int Fail(const QString& program, const QString& message)
{
    Print(stderr, QStringLiteral("%1: %2\n").arg(program, message));
    return 1;
}

// The program as installed, links resolved: a saver link must reach the real
// program, beside which its decoder module lies.
QString InstalledProgram()
{
    // canonicalFilePath gives an empty string when the link cannot be resolved, which RunNewSaver
    // checks before using the result.
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

// The chosen pictures or music, sorted into folders and files.
bool AddEntries(const QString& what, const QStringList& typed, bool subFolders,
                QList<settings::TMediaFolder>& folders, QStringList& files, QString& error)
{
    // `what` is the option as typed ("--pictures" or "--music"); it picks the folder builder and
    // prefixes the error, e.g. "--pictures ~/nope: no such folder or file" quoting the path as
    // entered, not as resolved.
    const bool music = what == QLatin1String("--music");
    for (const QString& entered : typed) {
        // The new saver has no files of its own yet: only the path itself is looked at.
        const settings::TListedEntry entry = settings::ResolveListedEntry(UserPath(entered), {});
        // The first path that is neither a folder nor a file stops the loop with `error` set;
        // entries added before it stay in the lists, but the caller fails the run anyway.
        if (entry.IsExistingFolder()) {
            folders << (music ? settings::NewMusicFolder(entry.Path, subFolders)
                              : settings::NewMediaFolder(entry.Path, subFolders));
        } else if (entry.Kind == settings::TListedEntryKind::File) {
            files << entry.Path;
        } else {
            error = QStringLiteral("%1 %2: no such folder or file").arg(what, entered);
            return false;
        }
    }
    return true;
}

// Writes the "Set" keys for the options given on the command line, while ScrName, PlayMusic and
// KeysSteerShow are written every time.
bool WriteSettings(settings::TSettingsFile& file, const TShowOverrides& overrides, const QString& name, QString& error)
{
    const QString set = QStringLiteral("Set");
    file.BeginUpdate();
    // Every write counts: the update fails as a whole when one of them did.
    bool written = file.WriteText(set, QStringLiteral("ScrName"), name, &error);
    // Each write is placed before `&& written`, so it still runs after an earlier one failed, and
    // every key given is attempted.
    if (overrides.Interval)
        written = file.WriteNumber(set, QStringLiteral("ImageInterval"), *overrides.Interval, &error) && written;
    if (overrides.Speed)
        written = file.WriteNumber(set, QStringLiteral("EffectSpeed"), *overrides.Speed, &error) && written;
    if (overrides.Shuffle)
        written = file.WriteFlag(set, QStringLiteral("RandomImage"), *overrides.Shuffle, &error) && written;
    // An empty Order stands for --order=random, so no ShuffleOrder key is written for it.
    if (overrides.Order && !overrides.Order->isEmpty())
        written = file.WriteText(set, QStringLiteral("ShuffleOrder"), *overrides.Order, &error) && written;
    // Without --no-music, PlayMusic is true exactly when --music paths were given: no --music
    // gives false, one --music gives true.
    written = file.WriteFlag(set, QStringLiteral("PlayMusic"), overrides.PlayMusic.value_or(!overrides.Music.isEmpty()),
                             &error)
              && written;
    if (overrides.Layout)
        written = file.WriteNumber(set, QStringLiteral("Layout"), *overrides.Layout, &error) && written;
    // Only --motion's presence is recorded, as true; without it the key is left out.
    if (overrides.Motion)
        written = file.WriteFlag(set, QStringLiteral("SlowMotion"), true, &error) && written;
    // The key makes it the user's own saver, whose dialog offers the tick.
    written = file.WriteFlag(set, QStringLiteral("KeysSteerShow"), overrides.KeysSteer, &error) && written;
    // The caption goes into its own section, with its template built from the --caption value and
    // a fixed Position value.
    if (overrides.Caption) {
        const QString caption = QStringLiteral("Caption");
        written = file.WriteText(caption, QStringLiteral("CaptionTemplate"),
                                 picture::CaptionTemplateFromOption(*overrides.Caption), &error) && written;
        written = file.WriteNumber(caption, QStringLiteral("Position"), 3, &error) && written;
    }
    // EndUpdate runs even after a failed write, so the update begun above is always closed; the
    // result is true only when both the writes and the closing succeeded.
    return file.EndUpdate(&error) && written;
}

}  // namespace

// "Installed" compares canonical paths, so an "imagesaver" on PATH that is a link to this program
// counts. With "~/savers/Holidays" that gives {"imagesaver", "--root", "--saver", path} when
// installed and {path, "--root"} otherwise; an empty path gives {program, "--root"}.
QStringList XScreenSaverCommand(const QString& path)
{
    const QString target = InstalledProgram();
    const QString onPath = QStandardPaths::findExecutable(QStringLiteral("imagesaver"));
    const bool installed = !onPath.isEmpty() && QFileInfo(onPath).canonicalFilePath() == target;
    const QString program = installed ? QStringLiteral("imagesaver") : target;
    if (path.isEmpty())
        return {program, QStringLiteral("--root")};
    return installed ? QStringList{program, QStringLiteral("--root"), QStringLiteral("--saver"), path}
                     : QStringList{path, QStringLiteral("--root")};
}

int RunNewSaver(const TProgramOptions& options, const QString& program)
{
    const QString folder = UserPath(options.NewSaverFolder);
    const QString name = options.NewSaverName;
    if (!QDir().mkpath(folder))
        return Fail(program, QStringLiteral("cannot make the folder %1").arg(folder));
    // The settings sit beside the link under the same name: folder ~/savers and name Holidays give
    // ~/savers/Holidays.002 and ~/savers/Holidays.
    const QString settingsPath = folder + QLatin1Char('/') + name + QStringLiteral(".002");
    const QString linkPath = folder + QLatin1Char('/') + name;
    const QString target = InstalledProgram();
    if (target.isEmpty())
        return Fail(program, QStringLiteral("cannot find the program's own file"));

    // Never overwrite: a saver of that name may hold someone's choices.
    if (QFileInfo::exists(settingsPath) || QFileInfo(settingsPath).isSymLink())
        return Fail(program, QStringLiteral("%1 exists already: choose another --name, or change that saver "
                                            "in its settings (run %2)")
                                 .arg(settingsPath, platform::ShellWord(linkPath)));
    const QFileInfo link(linkPath);
    // exists() follows links, so a dangling link is caught only by isSymLink; a link that already
    // resolves to this program is accepted and left as it is.
    const bool linkExists = link.exists() || link.isSymLink();
    // A dangling link resolves to an empty path, which differs from `target`, so it is refused
    // like any other file.
    if (linkExists && link.canonicalFilePath() != target)
        return Fail(program, QStringLiteral("%1 exists already and is not a link to %2: choose another --name")
                                 .arg(linkPath, target));

    settings::TMediaSelection selection;
    QString error;
    if (!AddEntries(QStringLiteral("--pictures"), options.Overrides.Pictures, options.Overrides.SubFolders,
                    selection.PictureFolders, selection.Pictures, error)
        || !AddEntries(QStringLiteral("--music"), options.Overrides.Music, options.Overrides.MusicSubFolders,
                       selection.MusicFolders,
                       selection.MusicTracks, error))
        return Fail(program, error);
    // --exclude applies only to picture folders, never to music folders or to single picture
    // files.
    for (settings::TMediaFolder& pictureFolder : selection.PictureFolders)
        pictureFolder.Options.Exclude = options.Overrides.Exclude;

    // The settings are put together in a private folder, then published
    // under their name in one step that never replaces a file: two runs
    // making the same saver at once cannot both succeed, and the one that
    // fails removes only what it made.
    const QTemporaryDir staging;
    // The temporary folder and the staged file in it are removed when `staging` goes out of scope,
    // on every return below.
    if (!staging.isValid())
        return Fail(program, QStringLiteral("cannot make a temporary folder: %1").arg(staging.errorString()));
    settings::TSettingsFile file(staging.filePath(QStringLiteral("settings.002")));
    QStringList notKept;
    // The new saver has no folders of its own yet: its entries are the paths themselves.
    if (!settings::WriteMediaSelection(file, {}, selection, &error, &notKept) || !WriteSettings(file, options.Overrides, name, error))
        return Fail(program, error.isEmpty() ? QStringLiteral("cannot write %1").arg(settingsPath) : error);
    // Paths the settings file could not list would leave the saver short of what was asked, so the
    // run fails instead of writing it.
    if (!notKept.isEmpty())
        return Fail(program, QStringLiteral("the settings file cannot list %1").arg(notKept.join(QStringLiteral("; "))));
    // The staged text, bounded by the settings file's maximum size, is exactly what gets published
    // under the final name.
    const std::optional<QByteArray> settingsText =
        platform::ReadRegularFile(file.FileName(), platform::TIniDocument::kMaxFileSize, &error);
    if (!settingsText)
        return Fail(program, QStringLiteral("cannot read back %1").arg(error));
    // Exists here means another process created the file after the check above; it is refused
    // rather than replaced.
    switch (platform::CreateFileWhole(settingsPath, *settingsText, &error)) {
    case platform::TCreateResult::Created:
        break;
    case platform::TCreateResult::Exists:
        return Fail(program, QStringLiteral("%1 exists already: choose another --name").arg(settingsPath));
    case platform::TCreateResult::Failed:
        return Fail(program, QStringLiteral("cannot write %1: %2").arg(settingsPath, error));
    }
    // The new file's identity is taken now so that a failed link below removes only this file.
    struct stat created {};
    ::lstat(QFile::encodeName(settingsPath).constData(), &created);
    // A failed symlink is still accepted when whatever is at the link path now resolves to this
    // program, for example a link made by another run in between.
    if (!linkExists && ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(linkPath).constData()) != 0
        && QFileInfo(linkPath).canonicalFilePath() != target) {
        const QString why = QString::fromLocal8Bit(std::strerror(errno));
        // Removes the settings just published so a failed run leaves no settings file without its
        // link.
        RemoveIfSame(settingsPath, created);
        return Fail(program, QStringLiteral("cannot make the link %1: %2").arg(linkPath, why));
    }

    // The home-shortened, shell-quoted link path is printed so the user can paste it as a command.
    const QString run = platform::ShellWord(platform::HomeShortened(linkPath));
    Print(stdout, QStringLiteral("Made the saver %1:\n"
                                 "  %2  its settings\n"
                                 "  %3  a link to %4\n"
                                 "\n"
                                 "Run it:\n"
                                 "  %5 /s    the show, full screen (a key or a click ends it)\n"
                                 "  %5       its settings: pictures, music, timing\n"
                                 "\n")
                      .arg(name, platform::HomeShortened(settingsPath), platform::HomeShortened(linkPath), target, run));
    QString why;
    // The XScreenSaver hint is printed only when a programs line can be built for this saver;
    // otherwise `why` gives the reason.
    if (const std::optional<QString> line = platform::XScreenSaverProgramsLine(name, XScreenSaverCommand(linkPath), &why))
        Print(stdout, QStringLiteral("Use it in XScreenSaver: run  %1 --xscreensaver-setup --saver %2\n"
                                     "or add this line to the \"programs:\" list in ~/.xscreensaver,\n"
                                     "then pick \"%3\" in xscreensaver-settings:\n"
                                     "%4\n")
                          .arg(platform::ShellWord(platform::HomeShortened(XScreenSaverCommand({}).front())), run, name, *line));
    else
        Print(stdout, QStringLiteral("XScreenSaver cannot run it from this folder: %1.\n").arg(why));
    // Reached only after the settings file and the link both exist.
    return 0;
}

}  // namespace imagesaver::startup
