#pragma once
#include <QString>

namespace imagesaver::platform {

// Makes the calling thread yield to everything else the machine does: the
// lowest CPU priority (nice 19) and, where the kernel's I/O scheduler honours
// it, the idle I/O class. For work beside the show that must never slow its
// frames (indexing a photo library). Failures are only logged.
void MakeThisThreadBackground();

// The folder for this user's caches of the program: $XDG_CACHE_HOME/imagesaver
// (~/.cache/imagesaver when unset or not absolute). Not created here.
QString UserCacheFolder();

}  // namespace imagesaver::platform
