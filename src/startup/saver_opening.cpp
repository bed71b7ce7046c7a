/*
 * Works out which saver a run opens and the command its notice gives for opening that saver's
 * settings, then opens it with the picture listing left to the background. A --saver option comes
 * first, then the user's own saver when PersonalSaverPath finds the program is the installed one,
 * and otherwise the program's own path. OpenStartSaverUnless runs the same steps on a worker and
 * hands the result back through a shared object, so a caller that stops waiting leaves nothing the
 * worker still writes to.
 */
#include "startup/saver_opening.h"

#include "platform/executable_path.h"
#include "platform/owned_worker.h"
#include "platform/shell_words.h"
#include "show/show_notice.h"
#include "startup/show_overrides.h"

#include <QDir>
#include <QFileInfo>

#include <memory>

namespace imagesaver::startup {

TStartSaver OpenStartSaver(const TProgramOptions& options, const QString& argv0)
{
    TStartSaver start;
    const QString programPath = platform::ExecutablePath(argv0);
    QString saverPath = programPath;
    if (!options.Saver.isEmpty()) {
        const std::optional<QString> saver = SaverPathFromOption(options.Saver);
        // A --saver path with no NAME.002 beside it stops here, before any saver is opened: Saver
        // and Failure both stay empty.
        if (!saver) {
            start.NoSuchSaver = true;
            return start;
        }
        saverPath = platform::ExecutablePath(*saver);
        // A settings file without its link is opened through this program.
        start.SettingsCommand =
            QFileInfo(*saver).isFile()
                ? show::SaverCommandForUser(saverPath)
                : QStringLiteral("%1 --saver %2 /c")
                      .arg(show::SaverCommandForUser(programPath),
                           platform::ShellWord(platform::HomeShortened(*saver + QStringLiteral(".002"))));
    } else if (const std::optional<QString> personal = PersonalSaverPath(programPath)) {
        start.SettingsCommand = show::SaverCommandForUser(programPath);  // the program itself opens the user's own saver
        QDir().mkpath(QFileInfo(*personal).path());
        saverPath = platform::ExecutablePath(*personal);
    } else {
        start.SettingsCommand = show::SaverCommandForUser(programPath);
    }
    settings::TSaverOpening opening = settings::OpenSaver(saverPath, settings::TPictureListing::InBackground());
    start.Saver = std::move(opening.Saver);
    start.Failure = std::move(opening.Failure);
    return start;
}

std::optional<TStartSaver> OpenStartSaverUnless(const TProgramOptions& options, const QString& argv0,
                                                const std::function<bool()>& ended)
{
    // The lambda takes copies of options and argv0 and a share of the answer, so an abandoned
    // worker still writes into storage it owns.
    auto answer = std::make_shared<TStartSaver>();
    platform::TOwnedWorker opening(QStringLiteral("opening the saver"), [answer, options, argv0] {
        *answer = OpenStartSaver(options, argv0);
    });
    // False means `ended` answered true before the worker finished.
    if (!opening.FinishUnless(ended))
        return std::nullopt;
    // The worker has finished here, so nothing else writes the answer any more and it can be moved
    // out.
    return std::move(*answer);
}

}  // namespace imagesaver::startup
