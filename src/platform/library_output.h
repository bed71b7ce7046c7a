#pragma once
#include <QString>

namespace imagesaver::platform {

// The libraries under the program write their complaints straight to
// standard error: libpng inside Qt's image reader ("libpng error: Read
// Error" for a broken PNG), GStreamer and GLib under the media player,
// PulseAudio, ALSA, Qt itself. The show reports nothing to the user, so
// without the debug log (IMAGESAVER_DEBUG=1) standard error goes nowhere;
// with it, their lines stand on standard error beside the log's own.
// Sanitizer reports keep the original standard error. Call once the
// program's own messages for the person at the terminal are said, before the
// application object is made.
void KeepLibraryOutputForDebugLog();

// Writes one line of the program's own to the person at the terminal: the
// original standard error, whether or not the libraries' output was moved
// away from it.
void TellUser(const QString& line);

// Whether the program's own lines reach a terminal. Started from a desktop
// menu, nobody reads them: a window has to say it instead.
bool UserReadsStandardError();

}  // namespace imagesaver::platform
