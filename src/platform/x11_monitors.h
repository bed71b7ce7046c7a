#pragma once
#include <QRect>
#include <QString>
#include <cstdint>
#include <optional>

namespace imagesaver::platform {

// Monitors and window placement in the X server's own pixels. Qt measures
// windows in logical units, rounded: at a fractional scale a monitor 1366
// pixels wide is 911 units, which Qt turns back into a window 1367 pixels
// wide. A full-screen window that must cover its monitor exactly is placed
// here instead. Outside an X11 session nothing is known and nothing is done.

// The geometry of the RandR monitor called `name` (Qt names its screens
// after them), in the X server's pixels.
std::optional<QRect> X11MonitorGeometry(const QString& name);

// Moves and sizes `window` to `geometry`, in the X server's pixels. Returns
// false when that cannot be asked of the server.
bool X11PlaceWindow(std::uint32_t window, const QRect& geometry);

}  // namespace imagesaver::platform
