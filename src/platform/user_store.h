#pragma once
#include <QChar>
#include <QString>
#include <optional>

namespace imagesaver::platform {

// The per-user store that stands in for the Windows registry
// (HKEY_CURRENT_USER): a read-only text file in the INI layout,
// $XDG_CONFIG_HOME/imagesaver/registry.ini (default ~/.config/imagesaver/).
// A section is a key path such as [Software\Orbitec\PrismPro] or
// [Control Panel\desktop]; its entries are the key's named values and "@"
// holds the key's default value. Key paths compare without regard to letter
// case, and a leading or trailing "\" does not matter. Section [Drives] maps
// drive letters to folders: C=/home/me/.wine/drive_c.
// The file is read afresh on every call; a missing or broken file is an
// empty store. Nothing here ever writes it.

// The path of the store file for the current environment.
QString UserStorePath();

// The user's own saver, kept beside the store: the path that selects it
// (its settings file is this path + ".002"),
// $XDG_CONFIG_HOME/imagesaver/imagesaver.
QString UsersOwnSaverPath();

// Whether the key exists (the store has a section of that path).
bool UserStoreKeyExists(const QString& keyPath);

// A named value of a key; valueName "@" is the key's default value. Absent
// when the key or the value is missing.
std::optional<QString> UserStoreValue(const QString& keyPath, const QString& valueName);

// The folder a drive letter stands for, without a trailing "/"; empty when
// the letter is not mapped. Without an entry in [Drives], C is
// $WINEPREFIX/drive_c or ~/.wine/drive_c when that folder exists.
QString UserStoreDriveRoot(QChar letter);

}  // namespace imagesaver::platform
