// Colours as the settings file stores them, 0x00BBGGRR.
#include "settings/bgr_color.h"

#include <gtest/gtest.h>

namespace imagesaver::settings {

// For 0x563412 the low byte 0x12 is red, 0x34 is green and 0x56 is blue, and converting back must
// give the same integer.
TEST(BgrColor, RedIsTheLowestByte)
{
    struct Case {
        std::int32_t Stored;
        QColor Colour;
    };
    const Case cases[] = {
        {0x000000, QColor(0, 0, 0)},
        {0x0000FF, QColor(0xFF, 0, 0)},
        {0x008000, QColor(0, 0x80, 0)},
        {0x800000, QColor(0, 0, 0x80)},
        {0x563412, QColor(0x12, 0x34, 0x56)},
        {0xFFFFFF, QColor(0xFF, 0xFF, 0xFF)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ColorFromBgr(c.Stored), c.Colour) << std::hex << c.Stored;
        EXPECT_EQ(BgrFromColor(c.Colour), c.Stored) << std::hex << c.Stored;
    }
}

// Only the low 24 bits matter: -1 (0xFFFFFFFF) gives white, and 0x80FF0000, negative as an int32,
// still gives blue 0xFF.
TEST(BgrColor, HighByteIgnored)
{
    EXPECT_EQ(ColorFromBgr(-1), QColor(0xFF, 0xFF, 0xFF));
    EXPECT_EQ(ColorFromBgr(0x7F563412), QColor(0x12, 0x34, 0x56));
    EXPECT_EQ(ColorFromBgr(std::int32_t(0x80FF0000u)), QColor(0, 0, 0xFF));
}

}  // namespace imagesaver::settings
