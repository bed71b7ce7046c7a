#pragma once
#include <QStringList>
#include <cstdint>
#include <optional>

// The window a host asks the show to draw in: "-window-id ID" (or
// "--window-id ID", "--window-id=ID"), as XScreenSaver's settings preview
// starts a module, or "-root"/"--root" together with the window XScreenSaver
// put into XSCREENSAVER_WINDOW (`environmentWindow`). No value: the show
// opens its own window.
std::optional<std::uint32_t> HostWindowFromArguments(const QStringList& arguments,
                                                     std::optional<std::uint32_t> environmentWindow);
