#pragma once
// A saver "s" in `folder` of a temporary tree, with a support folder in the
// per-user store, located and loaded as the program would locate and load
// it. Returns the path of its settings file.
#include "platform/executable_path.h"
#include "settings/settings_location.h"
#include "settings/settings_record_io.h"
#include "temp_tree.h"

namespace imagesaver::settings {

inline QString LocateSaver(const TTempTree& tree, const QString& folder, const QByteArray& settingsText)
{
    tree.Store("[Software\\Orbitec\\PrismPro]\r\n@=" + QFile::encodeName(tree.Folder(QStringLiteral("support"))) + "\r\n");
    const QString path = tree.Write(folder + QStringLiteral("/s.002"), settingsText);
    ResetSettingsLocation();
    platform::SetExecutableArgument(tree.Path(folder + QStringLiteral("/s")));
    LocateSettingsFile();
    SaverSettings = TSaverSetting();
    LoadSettings();
    return path;
}

}  // namespace imagesaver::settings
