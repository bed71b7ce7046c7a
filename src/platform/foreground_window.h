#pragma once
#include <QtGlobal>

namespace imagesaver::platform {

// The desktop's active window through EWMH (_NET_ACTIVE_WINDOW on the root
// window), over the platform layer's shared X connection. Without an X display
// or a window manager both quietly do nothing.

// The active window, 0 when none is known.
quint32 CurrentForegroundWindow();
// Asks the window manager to activate `window`; nothing when it is 0.
void SetForegroundWindow(quint32 window);

}  // namespace imagesaver::platform
