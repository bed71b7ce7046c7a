#pragma once
#include <QString>

namespace imagesaver::platform {

// Makes the calling thread yield to everything else the machine does: the
// lowest CPU priority (nice 19) and, where the kernel's I/O scheduler honours
// it, the idle I/O class. For work beside the show that must never slow its
// frames (indexing a photo library). Failures are only logged.
void MakeThisThreadBackground();

// Makes the calling thread give way, when the processor is short, to the
// threads at the program's own priority (the show's thread drawing frames)
// and to the display server at the same priority: `steps` nice levels below
// where it is (at most 19). It still runs whenever a core is free. For work
// whose result is wanted soon but not this very frame (preparing the next
// picture). Failures are only logged.
void LowerThisThreadPriority(int steps);

// The folder for this user's caches of the program: $XDG_CACHE_HOME/imagesaver
// (~/.cache/imagesaver when unset or not absolute). Not created here.
QString UserCacheFolder();

}  // namespace imagesaver::platform
