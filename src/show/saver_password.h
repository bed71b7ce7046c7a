#pragma once
#include <QtGlobal>

namespace imagesaver::show {

// The bridge to the desktop's screen-saver password and running flag. This
// build has no password provider: whether a password is in use is read from
// the per-user store ("Control Panel\desktop", "ScreenSaveUsePassword"), and
// with no provider to ask, the check lets the show close. The running flag
// has no Linux counterpart; only the cursor's display count is touched.

// True when the show may close. With `touchCursor`, the cursor is visible
// while a password dialog would be up.
bool VerifySaverPassword(quint32 window, bool touchCursor);

// Runs the desktop's password-change dialog with `parent` as parent window;
// the provider's answer, -1 when no provider was called (always, here).
int ChangeSaverPassword(quint32 parent);

// Marks the screen saver as running or not and, with `touchCursor`, hides
// (running) or shows (not running) the cursor.
void SetSaverRunning(bool running, bool touchCursor);

// Whether the per-user store says that a screen-saver password is in use
// (a non-zero integer value).
bool SaverPasswordInUse();

}  // namespace imagesaver::show
