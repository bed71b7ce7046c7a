#pragma once
#include <QString>

namespace imagesaver::dialog {

// The text of the support folder's "readme.txt" (found without regard to the
// name's letter case), ready to show as plain text: UTF-8 when the bytes are
// valid UTF-8, otherwise Windows-1252; line breaks CR LF, CR or LF. Empty when
// the folder is unknown or holds no such file. A huge file is cut after
// MaxReadmeBytes.
QString LoadReadmeText(const QString& folder);

// What the user's own saver shows on its "Readme" page, which has no support
// folder of its own: what the saver does, where its settings (kept in
// `settingsPath`) live and how to run it.
QString OwnSaverHelpText(const QString& settingsPath);

inline constexpr qint64 MaxReadmeBytes = 4 * 1024 * 1024;

// Bytes of a text file from a Windows tool, decoded as LoadReadmeText does.
QString DecodeWindowsText(const QByteArray& bytes);

}  // namespace imagesaver::dialog
