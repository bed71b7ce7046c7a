#pragma once

namespace imagesaver::platform {

// While Qt connects to the display, a display server that goes away (killed,
// its session ended) makes Qt's platform plugin fail, and Qt ends such a
// failure with abort(): a crash report for what is only a lost display.
// Between Begin and End such a failure ends the program at once with exit
// status 1 and nothing printed (the debug log says why), as a display lost
// later does. Other messages pass to the handler that was there before.
void BeginQuietPlatformStart();
void EndQuietPlatformStart();

}  // namespace imagesaver::platform
