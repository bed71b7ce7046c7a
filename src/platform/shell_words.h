#pragma once
#include <QString>

namespace imagesaver::platform {

// Paths shown to a user as they would type them into a shell.

// `path` with the home folder written as "~".
QString HomeShortened(const QString& path);

// `text` as one word of a shell command line: as it is when it holds only
// characters a shell leaves alone, else in single quotes (an apostrophe as
// '"'"', so the word holds no backslash). A leading "~/" stays outside the
// quotes, so the shell still expands it.
QString ShellWord(const QString& text);

}  // namespace imagesaver::platform
