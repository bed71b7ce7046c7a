#pragma once
// The user's idle-watcher settings: when the show starts by itself, whether
// the screen locks after it, and whether music holds it off. They belong to
// the user rather than to a saver, so they live in a file of their own,
// $XDG_CONFIG_HOME/imagesaver/idle.ini, section [Idle]:
//   StartAfterMinutes=5   LockScreen=0   LockAfterMinutes=10   NotWhileMusic=0
// A missing file or a bad value takes the default; numbers are clamped.

#include <QString>

namespace imagesaver::settings {

struct TIdleSettings {
    int StartAfterMinutes = 5;  // 1..720
    bool LockScreen = false;    // lock after the show has run LockAfterMinutes
    int LockAfterMinutes = 10;  // 1..720
    bool NotWhileMusic = false; // any playing media player holds the show off
    bool operator==(const TIdleSettings&) const = default;
};

QString IdleSettingsPath();
TIdleSettings ReadIdleSettings(const QString& path = IdleSettingsPath());
// Writes the settings (other lines of the file stay as they are); false with
// `error` when the file cannot be written.
bool WriteIdleSettings(const TIdleSettings& settings, const QString& path = IdleSettingsPath(), QString* error = nullptr);

}  // namespace imagesaver::settings
