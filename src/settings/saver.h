#pragma once
#include <QString>

#include <memory>
#include <optional>

#include "settings/listed_entry.h"
#include "settings/media_lists.h"
#include "settings/saver_settings.h"
#include "settings/settings_file.h"
#include "settings/settings_location.h"

namespace imagesaver::settings {

// One saver, open: where it lives, its settings file and its record as read
// from that file. Start-up opens it once and hands it to the dialog, the show
// and the tools; nothing else holds it.
struct TSaver {
    TSaverPlace Place;
    // Never null: a missing file reads as empty, every setting its default.
    std::unique_ptr<TSettingsFile> File;
    TSaverSetting Record;

    // The folders its listed files are looked for in.
    TListedFolders ListedFolders() const { return Place.ListedFolders(); }
    // Whether it is the program's own saver, kept beside the user's settings
    // (platform::UsersOwnSaverPath) rather than in a package of its own.
    bool IsProgramsOwn() const;
    // Whether it is the user's own saver rather than a saver package: the
    // program's own saver or one whose settings say whether keys steer its
    // show (--new-saver writes that). Only such
    // savers offer the steering keys; a package keeps its exit rules.
    bool IsUsersOwn() const;
};

// A saver opened, or why it could not be.
struct TSaverOpening {
    std::optional<TSaver> Saver;
    QString Failure;  // set when Saver is empty
};

// Opens the saver whose program file (its link, or the program) is
// `programPath`, an absolute path: locates its files (LocateSaver), binds its
// settings file, reads its media lists as `listing` says, then its settings.
// Seeds the random source from the clock. Fails only for a path that names
// no program file (empty, relative, or a folder).
TSaverOpening OpenSaver(const QString& programPath, const TPictureListing& listing);

}  // namespace imagesaver::settings
