// The picture folder taken over from XScreenSaver's settings file.
#include <gtest/gtest.h>

#include "platform/xscreensaver_settings.h"

TEST(XScreenSaverSettings, ImageFolder)
{
    const std::pair<const char*, const char*> cases[] = {
        {"mode:\t\trandom\nimageDirectory:\t/srv/photos\ntextMode:\tdate\n", "/srv/photos"},
        {"imageDirectory:\t~/Pictures/Holidays 2024  \n", "~/Pictures/Holidays 2024"},
        {"imageDirectory: ~\n", "~"},
        {"imageDirectory:\t\n", ""},
        {"imageDirectory:\thttps://example.com/feed.rss\n", ""},  // a feed, not a folder
        {"# imageDirectory is not set\nmode: one\n", ""},
        {"imageDirectory: /a\nimageDirectory: /b\n", "/b"},
        {"chooseRandomImages: True\r\nimageDirectory:\t/c\r\n", "/c"},
    };
    for (const auto& [text, folder] : cases)
        EXPECT_EQ(ImageFolderFromXScreenSaverFile(QString::fromUtf8(text)), QString::fromUtf8(folder)) << text;
}
