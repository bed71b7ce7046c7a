#pragma once
#include <QString>
#include <QStringList>

#include "settings/listed_entry.h"

namespace imagesaver::settings {
struct TSaverSetting;
class TPictureSource;
class TSettingsFile;
}  // namespace imagesaver::settings

namespace imagesaver::show {

// What the line that says why a show stays empty needs to know of the saver
// and of this run.
struct TNothingToShowContext {
    // The saver's name, as the line names it; empty: "Image Saver".
    QString SaverName;
    // Whether the saver had its settings file when it was opened: a saver
    // without one (XScreenSaver runs the program's own saver) is set up in
    // XScreenSaver's settings. Known from the opening, so the line looks at
    // no file.
    bool HasSettingsFile = false;
    // How the user opens this saver's settings dialog from a shell: the
    // saver's own path (SaverCommandForUser), or the program itself for the
    // user's own saver kept under ~/.config. Empty: the program's name.
    QString SettingsCommand;
    // The folders and files given for this run (--pictures), as typed: the
    // line names them instead of the saver's settings.
    QStringList OneRunPictures;
};

// What start-up hands a show: the record of the saver as set for this run,
// the pictures the folder walk beside the show finds, and what the empty
// show's line says. Everything it names outlives the show.
struct TShowInput {
    const settings::TSaverSetting& Settings;
    // Filled while the show runs; null: the show takes the settings'
    // PictureList, complete from the start.
    settings::TPictureSource* Pictures = nullptr;
    TNothingToShowContext Notice;
    // Where the saver's listed files are looked for: the walks that look
    // below the listed folders of an empty show resolve paths given for one
    // run as the show's walk does.
    settings::TListedFolders Folders;
    // The saver's settings file, whose section "captions" names pictures'
    // captions; null: none.
    const settings::TSettingsFile* Captions = nullptr;
};

}  // namespace imagesaver::show
