#pragma once
// A saver "s" in a folder of a temporary tree, with a support folder in the
// per-user store, opened as the program opens it.
#include <optional>

#include "../support/program_picture_extensions.h"
#include "settings/saver.h"
#include "settings/settings_record_io.h"
#include "temp_tree.h"

namespace imagesaver::settings {

struct TTestSaver {
    // Writes the settings file of "s" in `folder` and opens the saver;
    // returns the settings file's path.
    QString Open(const TTempTree& tree, const QString& folder, const QByteArray& settingsText)
    {
        tree.Store("[Software\\Orbitec\\PrismPro]\r\n@=" + QFile::encodeName(tree.Folder(QStringLiteral("support"))) + "\r\n");
        const QString path = tree.Write(folder + QStringLiteral("/s.002"), settingsText);
        OpenProgram(tree.Path(folder + QStringLiteral("/s")));
        return path;
    }
    // Opens the saver of the program file `program`.
    void OpenProgram(const QString& program,
                     const TPictureListing& listing = TPictureListing::Complete(test::ProgramPictureExtensions()))
    {
        TSaverOpening opening = OpenSaver(program, listing);
        EXPECT_TRUE(opening.Saver) << opening.Failure.toStdString();
        Saver = std::move(opening.Saver);
    }
    // Opens the same saver again, as a new start of the program would.
    void Reopen() { OpenProgram(Saver->Place.ProgramPath); }

    TSaverSetting& Record() { return Saver->Record; }
    TSettingsFile& File() { return *Saver->File; }
    TListedFolders Folders() const { return Saver->ListedFolders(); }
    bool Save(QString* failure = nullptr) { return SaveSettings(*Saver->File, Saver->Record, failure); }
    // Reads the record's settings from the file again (its lists stay).
    void Reload() { LoadSettings(*Saver->File, Saver->Place.InstallFolder, Saver->Record); }

    std::optional<TSaver> Saver;
};

}  // namespace imagesaver::settings
