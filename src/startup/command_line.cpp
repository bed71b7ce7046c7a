#include "startup/command_line.h"

#include "settings/settings_file.h"

namespace imagesaver::startup {

TRunMode RunMode = TRunMode::Settings;
quint32 HostWindow = 0;
quint32 PreviousForeground = 0;

quint32 ParseWindowArgument(const QString& text)
{
    return static_cast<quint32>(settings::ParseStrictInt32(text).value_or(0));
}

void ParseCommandLine(const QStringList& arguments, const std::function<quint32()>& foreground)
{
    RunMode = TRunMode::Settings;
    if (arguments.isEmpty())
        return;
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
            RunMode = TRunMode::PasswordChange;
            HostWindow = ParseWindowArgument(arguments[1]);
        }
        break;
    case u'C':
        RunMode = TRunMode::SettingsForHost;
        break;
    case u'P':
        if (hasSecond) {
            RunMode = TRunMode::Preview;
            HostWindow = ParseWindowArgument(arguments[1]);
        }
        break;
    default:
        // Any other letter, and a first argument of one character, is the show.
        RunMode = TRunMode::Show;
        PreviousForeground = foreground ? foreground() : 0;
        break;
    }
}

}  // namespace imagesaver::startup
