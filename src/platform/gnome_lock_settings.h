#pragma once
// GNOME's own screen-saver settings, which the watcher must not outlast:
// org.gnome.desktop.session idle-delay (the blank delay; 0 never) and
// org.gnome.desktop.screensaver lock-enabled / lock-delay (locking that long
// after the screen blanked).

#include <chrono>
#include <optional>

namespace imagesaver::platform {

struct TGnomeLockSettings {
    std::optional<std::chrono::seconds> IdleDelay;  // none: GNOME never blanks
    bool LockEnabled = false;
    std::chrono::seconds LockDelay{0};
};

// The settings as GSettings has them; absent where GNOME's schemas are not
// installed.
std::optional<TGnomeLockSettings> ReadGnomeLockSettings();

}  // namespace imagesaver::platform
