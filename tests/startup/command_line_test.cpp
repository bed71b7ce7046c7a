// Turning the command line into a run mode.
#include <gtest/gtest.h>

#include "startup/command_line.h"

TEST(CommandLine, RunModes)
{
    struct Case {
        QStringList Arguments;
        int Mode;
        quint32 Host;
        quint32 Foreground;
    };
    const quint32 active = 0x1234567;
    const Case cases[] = {
        {{}, 1, 0, 0},
        {{QStringLiteral("/c")}, 2, 0, 0},
        {{QStringLiteral("/C")}, 2, 0, 0},
        {{QStringLiteral("-c")}, 2, 0, 0},
        {{QStringLiteral("/c:1234")}, 2, 0, 0},
        {{QStringLiteral("/s")}, 3, 0, active},
        {{QStringLiteral("/S")}, 3, 0, active},
        {{QStringLiteral("-s")}, 3, 0, active},
        {{QStringLiteral("xs")}, 3, 0, active},
        {{QStringLiteral("/x")}, 3, 0, active},
        {{QStringLiteral("/screen")}, 3, 0, active},
        {{QStringLiteral("-root")}, 3, 0, active},
        {{QStringLiteral("-window-id"), QStringLiteral("0x400007")}, 3, 0, active},
        {{QStringLiteral("s")}, 3, 0, active},  // one character: the show
        {{QString()}, 3, 0, active},
        {{QStringLiteral("/p"), QStringLiteral("1234")}, 4, 1234, 0},
        {{QStringLiteral("/P"), QStringLiteral("1234"), QStringLiteral("extra")}, 4, 1234, 0},
        {{QStringLiteral("/p")}, 1, 0, 0},
        {{QStringLiteral("/p:1234")}, 1, 0, 0},
        {{QStringLiteral("/p"), QStringLiteral("abc")}, 4, 0, 0},
        {{QStringLiteral("/a"), QStringLiteral("1234")}, 5, 1234, 0},
        {{QStringLiteral("/a"), QStringLiteral("abc")}, 5, 0, 0},
        {{QStringLiteral("/a")}, 1, 0, 0},
        {{QStringLiteral("/\u00e4")}, 3, 0, active},  // only a..z are upper-cased
    };
    for (const Case& c : cases) {
        HostWindow = 0;
        PreviousForeground = 0;
        int asked = 0;
        ParseCommandLine(c.Arguments, [&] {
            ++asked;
            return active;
        });
        const std::string name = c.Arguments.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(RunMode, c.Mode) << name;
        EXPECT_EQ(HostWindow, c.Host) << name;
        EXPECT_EQ(PreviousForeground, c.Foreground) << name;
        EXPECT_EQ(asked, c.Mode == 3 ? 1 : 0) << name;  // the desktop is asked only for the show
    }
}

TEST(CommandLine, WindowArgument)
{
    const std::pair<const char*, quint32> cases[] = {
        {"1234", 1234},        {"  1234", 1234},        {"+1234", 1234},   {"0x1A", 26},
        {"$1a", 26},           {"X1a", 26},             {"-1", 0xFFFFFFFFu}, {"$FFFFFFFF", 0xFFFFFFFFu},
        {"2147483647", 2147483647u}, {"2147483648", 0}, {"4294967295", 0}, {"12ab", 0},
        {"1234 ", 0},          {"", 0},                 {"abc", 0},        {"0x", 0},
        {"0x100000000", 0},    {" -0x10", 0},
    };
    for (const auto& [text, window] : cases)
        EXPECT_EQ(ParseWindowArgument(QString::fromLatin1(text)), window) << text;
}
