// The arguments a host names the show's window with.
#include "startup/host_arguments.h"

#include <gtest/gtest.h>

namespace imagesaver::startup {

namespace {

// "-root"/"--root" take the window from the environment value, and get none without one. The
// environment is ignored without a root argument. A parseable window id, decimal or hex, wins over
// the environment. An unparsable id leaves the root argument to decide.
TEST(HostWindow, XScreenSaverArguments)
{
    struct Case { QStringList arguments; std::optional<std::uint32_t> environment; std::optional<std::uint32_t> host; };
    const Case cases[] = {
        {{"-root"}, 0x2a00007u, 0x2a00007u},
        {{"--root"}, 42u, 42u},
        {{"-root"}, std::nullopt, std::nullopt},   // no window named: the show's own window
        {{"/s"}, 42u, std::nullopt},               // the environment alone does not count
        {{"-window-id", "0x1e00003"}, std::nullopt, 0x1e00003u},
        {{"--window-id", "31457283"}, 7u, 31457283u},
        {{"--window-id=0x10"}, std::nullopt, 0x10u},
        {{"-window-id"}, std::nullopt, std::nullopt},
        {{"-window-id", "garbage", "-root"}, 9u, 9u},
    };
    // Each case passes the arguments and the environment value, and the joined arguments label any
    // failure.
    for (const Case& c : cases)
        EXPECT_EQ(HostWindowFromArguments(c.arguments, c.environment), c.host) << c.arguments.join(' ').toStdString();
}

// Only a parseable window id marks the settings preview. "--root" alone does not, and neither does
// a "garbage" id next to "-root".
TEST(HostWindow, OnlyAWindowIdIsTheSettingsPreview)
{
    EXPECT_TRUE(HostIsSettingsPreview({"--window-id", "0x1e00003"}));
    EXPECT_TRUE(HostIsSettingsPreview({"--root", "-window-id", "12"}));
    EXPECT_FALSE(HostIsSettingsPreview({"--root"}));
    EXPECT_FALSE(HostIsSettingsPreview({"-window-id", "garbage", "-root"}));
}

}  // namespace

}  // namespace imagesaver::startup
