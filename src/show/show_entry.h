#pragma once
#include <QtGlobal>

#include "show/show_input.h"
#include "show/steering_keys.h"

#include <cstdint>
#include <optional>

namespace imagesaver::show {

// The windows of the slide show, as start-up's mode dispatch calls them. A
// QApplication exists before any of these is called; each shows its window
// and returns the event loop's result. The shows show what `input` holds:
// the loaded saver's record as start-up left it for this run and the
// pictures of the walk start-up started.

// The screen saver proper. With `hostWindow` (the window XScreenSaver names
// on the command line) the show draws into that window, the way XScreenSaver
// runs its modules; otherwise it opens its own full-screen window with the
// saver's exit rules.
// `kind` says whether the keys steer the show (show/steering_keys.h); in
// XScreenSaver's window they never do.
int RunFullscreenShow(const TShowInput& input, std::optional<std::uint32_t> hostWindow, TShowKind kind);

// The preview inside the host's window `hostWindow` (an X11 window id); a
// free window of its own when the id is 0.
int RunPreview(const TShowInput& input, quint32 hostWindow);

// Changes the screen-saver password with `hostWindow` as parent. Returns the
// provider's answer, -1 when there is none.
int RunPasswordChange(quint32 hostWindow);

}  // namespace imagesaver::show
