#pragma once
#include <QStringList>
#include <cstdint>
#include <optional>

namespace imagesaver::startup {

// The arguments XScreenSaver and other hosts use to name the window a show
// draws in. They pass through the program's option parser to the show.
enum class THostWindowForm {
    None,            // not a host-window argument
    WindowIdNext,    // "-window-id" or "--window-id": the id is the next argument
    WindowIdJoined,  // "--window-id=ID"
    Root,            // "-root" or "--root": the window in XSCREENSAVER_WINDOW
};
THostWindowForm HostWindowForm(const QString& argument);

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

}  // namespace imagesaver::startup
