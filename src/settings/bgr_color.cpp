/*
 * Converts colours between QColor and the settings file's 0x00BBGGRR integer, with red in the
 * lowest byte.
 */
#include "settings/bgr_color.h"

namespace imagesaver::settings {

QColor ColorFromBgr(std::int32_t value)
{
    // Made unsigned before shifting so the sign plays no part: 0x00FF8040 gives red 0x40, green
    // 0x80 and blue 0xFF.
    const auto v = static_cast<std::uint32_t>(value);
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

std::int32_t BgrFromColor(const QColor& colour)
{
    const QColor rgb = colour.toRgb();
    return std::int32_t(rgb.red()) | (std::int32_t(rgb.green()) << 8) | (std::int32_t(rgb.blue()) << 16);
}

}  // namespace imagesaver::settings
