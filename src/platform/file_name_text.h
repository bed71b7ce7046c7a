#pragma once
#include <QString>
#include <optional>

namespace imagesaver::platform {

// A file name read from a folder (its bytes) as text, or no value when the
// text would not lead back to the file: bytes that are not valid in the
// system's encoding (UTF-8) decode to replacement characters, and a path
// made of those names no file. Such a file is left out where a folder is
// listed, with a line in the debug log naming `folder` (ending in "/"),
// rather than listed and never found.
std::optional<QString> FileNameText(const char* bytes, const QString& folder);

}  // namespace imagesaver::platform
