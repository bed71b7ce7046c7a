// Paths printed for a user to copy into a shell.
#include <gtest/gtest.h>

#include "platform/shell_words.h"

namespace imagesaver::platform {

TEST(ShellWords, QuotedOnlyWhenAShellWouldChangeThem)
{
    const std::pair<const char*, const char*> cases[] = {
        {"/usr/bin/imagesaver", "/usr/bin/imagesaver"},
        {"~/savers/Holidays", "~/savers/Holidays"},
        {"~/savers/Summer 2024", "~/'savers/Summer 2024'"},  // "~" stays outside the quotes
        {"/srv/it's mine", "'/srv/it'\"'\"'s mine'"},
        {"/a/$HOME;rm", "'/a/$HOME;rm'"},
        {"/a/x~y", "'/a/x~y'"},
        {"", "''"},
    };
    for (const auto& [text, word] : cases)
        EXPECT_EQ(ShellWord(QString::fromUtf8(text)), QString::fromUtf8(word)) << text;
}

}  // namespace imagesaver::platform
