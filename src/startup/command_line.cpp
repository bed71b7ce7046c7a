#include "startup/command_line.h"

#include "settings/settings_file.h"

namespace imagesaver::startup {

quint32 ParseWindowArgument(const QString& text)
{
    return static_cast<quint32>(settings::ParseStrictInt32(text).value_or(0));
}

TCommandLine ParseCommandLine(const QStringList& arguments)
{
    TCommandLine line;
    if (arguments.isEmpty())
        return line;
    // Only a..z are upper-cased; the first character is dropped whatever it is.
    const QString first = arguments.front();
    const QChar letter = first.size() >= 2 ? first[1] : QChar();
    const char16_t mode = (letter >= QLatin1Char('a') && letter <= QLatin1Char('z'))
                              ? static_cast<char16_t>(letter.unicode() - 'a' + 'A')
                              : letter.unicode();
    const bool hasSecond = arguments.size() >= 2;
    switch (mode) {
    case u'A':
        if (hasSecond) {
            line.Mode = TRunMode::PasswordChange;
            line.HostWindow = ParseWindowArgument(arguments[1]);
        }
        break;
    case u'C':
        line.Mode = TRunMode::SettingsForHost;
        break;
    case u'P':
        if (hasSecond) {
            line.Mode = TRunMode::Preview;
            line.HostWindow = ParseWindowArgument(arguments[1]);
        }
        break;
    default:
        // Any other letter, and a first argument of one character, is the show.
        line.Mode = TRunMode::Show;
        break;
    }
    return line;
}

}  // namespace imagesaver::startup
