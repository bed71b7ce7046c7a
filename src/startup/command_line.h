#pragma once
#include <QStringList>
#include <QtGlobal>

namespace imagesaver::startup {

// What the program was started to do, read from its first argument as
// screen-saver hosts pass it. The numbers are the modes' customary order.
enum class TRunMode {
    Settings = 1,         // the settings dialog: no argument
    SettingsForHost = 2,  // the settings dialog a host's settings button opens: "/c"
    Show = 3,             // the full-screen show: "/s"
    Preview = 4,          // the preview inside the host's window: "/p ID"
    PasswordChange = 5,   // the password change with the host's window as parent: "/a ID"
};

// The screen-saver mode arguments read into what they ask for.
struct TCommandLine {
    TRunMode Mode = TRunMode::Settings;
    // The host's window (X11 id) given as the second argument for Preview and
    // PasswordChange; 0 when absent or not a number.
    quint32 HostWindow = 0;

    bool IsDialog() const { return Mode == TRunMode::Settings || Mode == TRunMode::SettingsForHost; }
    // The modes that show pictures: they list them beside themselves.
    bool ShowsPictures() const { return Mode == TRunMode::Show || Mode == TRunMode::Preview; }
};

// Reads the mode arguments (the program path not included). The first
// character of argument 1 is dropped whatever it is (/s, -s and xs are read
// alike); the next one, upper-cased, decides: A (with a second argument)
// password change, C settings dialog, P (with a second argument) preview,
// anything else the show. A first argument of one character runs the show.
TCommandLine ParseCommandLine(const QStringList& arguments);

// The host window argument: the strict 32-bit integer rule of the settings
// file with leading blanks, a sign, "$" or "0x" hexadecimal; 0 when invalid.
quint32 ParseWindowArgument(const QString& text);

}  // namespace imagesaver::startup
