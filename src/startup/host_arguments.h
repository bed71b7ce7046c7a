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

// True when the window came from "-window-id"/"--window-id": XScreenSaver's
// settings preview, a small window that shows the pictures without music.
bool HostIsSettingsPreview(const QStringList& arguments);
