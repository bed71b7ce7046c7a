#pragma once
#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>

#include "startup/program_options.h"

namespace imagesaver::settings {
struct TSaverSetting;
}

namespace imagesaver::startup {

// Puts the command line's settings for this run into `settings` (after the
// settings file was read; nothing is written back). --pictures replaces the
// picture entries by its folders and files (and empties the picture list,
// which is walked from them), --music the music list. Nothing here looks at
// the paths, which may lie on a stalled share: the walk looks up the
// pictures on its own thread (a path not found is left out and named in the
// debug log), the music each entry at its turn.
void ApplyShowOverrides(const TShowOverrides& overrides, settings::TSaverSetting& settings);

// The first folder or file given with --pictures or --music that the show
// would not find (ResolveListedEntry, settings/listed_entry.h), as the line
// that names it ("--pictures ~/Photoz: no such folder or file"); empty when
// every one is found.
QString MissingOneRunPath(const TShowOverrides& overrides);

// MissingOneRunPath on a thread of its own, waiting for its answer at most
// `wait`: no value when the look-ups have not answered by then (a stalled
// share), and the show goes on without them.
std::optional<QString> MissingOneRunPathWithin(const TShowOverrides& overrides, std::chrono::milliseconds wait);

// When the show has no pictures listed at all (no picture entries): the
// entries become XScreenSaver's image folder (every format, with
// sub-folders), as XScreenSaver's own picture modules use it, for the walk to
// look up. Nothing changes when it is not set.
void UseXScreenSaverPicturesWhenNoneListed(settings::TSaverSetting& settings);

// The executable path that selects the saver --saver names (its link, or
// its settings file NAME.002): the path without ".002". No value when there
// is no such settings file.
std::optional<QString> SaverPathFromOption(const QString& typed);

// The program installed as "imagesaver" has no settings file beside it (its
// folder is the system's): it is the user's own saver instead, kept at
// $XDG_CONFIG_HOME/imagesaver/imagesaver.002, so that its settings dialog can
// save and XScreenSaver's "imagesaver" shows what was chosen there. The path
// that selects that saver when `executablePath` is such a program; no value
// for a saver link or a program with its settings file beside it.
std::optional<QString> PersonalSaverPath(const QString& executablePath);

// A path as a user typed it, absolute: "~" and "~/..." stand for the home
// folder, a relative path counts from the current folder.
QString UserPath(const QString& typed);

}  // namespace imagesaver::startup
