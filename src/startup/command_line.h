#pragma once
#include <QStringList>
#include <QtGlobal>
#include <functional>

// Process-wide values fixed once by start-up.
// RunMode: 1 settings dialog (no argument), 2 settings dialog (/c),
// 3 full-screen show, 4 preview (/p id), 5 password change (/a id).
extern int RunMode;
// The host's window (X11 id) given as the second argument in modes 4 and 5;
// 0 when absent or not a number.
extern quint32 HostWindow;
// Mode 3 only: the window that was active when the program started; 0 if none.
extern quint32 PreviousForeground;

// Sets RunMode, HostWindow and PreviousForeground from the arguments (the
// program path not included). The first character of argument 1 is dropped
// whatever it is (/s, -s and xs are read alike); the next one, upper-cased,
// decides: A (with a second argument) password change, C settings dialog,
// P (with a second argument) preview, anything else the show. A first
// argument of one character runs the show. `foreground` is asked for the
// active window only when the show is chosen.
void ParseCommandLine(const QStringList& arguments,
                      const std::function<quint32()>& foreground);

// The host window argument: the strict 32-bit integer rule of the settings
// file with leading blanks, a sign, "$" or "0x" hexadecimal; 0 when invalid.
quint32 ParseWindowArgument(const QString& text);
