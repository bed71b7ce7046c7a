#pragma once

namespace imagesaver::platform {

// The cursor's display count, as screen savers know it from other desktops:
// it starts at 0, every "show" raises it by one, every "hide" lowers it, and
// the pointer is visible over this program's windows while the count is 0 or
// more. Below 0 the program sets a blank cursor application-wide.

// Raises (show true) or lowers (show false) the count and returns the new one.
int ShowCursorCount(bool show);
// The current count.
int CursorDisplayCount();
// Puts the count back to 0 and the cursor back to normal (tests, clean exit).
void ResetCursorCount();

}  // namespace imagesaver::platform
