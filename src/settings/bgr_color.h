#pragma once
#include <QColor>

#include <cstdint>

namespace imagesaver::settings {

// Colours as the settings file stores them: one integer 0x00BBGGRR, red in
// the lowest byte (the layout of a Windows COLORREF, as the files written on
// Windows hold them). The highest byte carries nothing and is ignored.
QColor ColorFromBgr(std::int32_t value);
std::int32_t BgrFromColor(const QColor& colour);

}  // namespace imagesaver::settings
