#include "startup/command_line.h"

#include "settings/settings_file.h"

int RunMode = 1;
quint32 HostWindow = 0;
quint32 PreviousForeground = 0;

quint32 ParseWindowArgument(const QString& text)
{
    return static_cast<quint32>(imagesaver::settings::ParseStrictInt32(text).value_or(0));
}

void ParseCommandLine(const QStringList& arguments, const std::function<quint32()>& foreground)
{
    RunMode = 1;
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
            RunMode = 5;
            HostWindow = ParseWindowArgument(arguments[1]);
        }
        break;
    case u'C':
        RunMode = 2;
        break;
    case u'P':
        if (hasSecond) {
            RunMode = 4;
            HostWindow = ParseWindowArgument(arguments[1]);
        }
        break;
    default:
        // Any other letter, and a first argument of one character, is the show.
        RunMode = 3;
        PreviousForeground = foreground ? foreground() : 0;
        break;
    }
}
