#pragma once
#include <QString>
#include <QStringList>

namespace imagesaver::platform {

// The photos the user hid from the show (the H key), kept as a plain list
// the user may edit: one path a line, "#" lines and blank lines ignored, in
// $XDG_STATE_HOME/imagesaver/hidden.txt (~/.local/state/imagesaver/). The
// photos themselves are never touched.

QString HiddenPhotosPath();

// The paths listed in the file at `listPath`; empty when it is missing,
// unreadable or unreasonably large. Any bytes at all read as some list.
QStringList ReadHiddenPhotos(const QString& listPath);

// Adds `photo` to the list at `listPath` (created with its folder when
// missing). The list is rewritten whole and replaced only once written, so
// a full disk leaves the old list as it was; whatever the file held stays,
// byte for byte. False, with `error`, when it was not added (a path with a
// line break cannot be listed).
bool AddHiddenPhoto(const QString& listPath, const QString& photo, QString* error = nullptr);

// Empties the list: every photo is shown again. True when the list is gone
// (or was never there).
bool ClearHiddenPhotos(const QString& listPath, QString* error = nullptr);

}  // namespace imagesaver::platform
