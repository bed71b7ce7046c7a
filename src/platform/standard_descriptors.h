#pragma once

namespace imagesaver::platform {

// Started with standard input, output or error closed (`2>&-`), the next file
// the program opens would get that number, and whatever is meant for the
// terminal (a message, the debug log, a library's warning) would be written
// into it: the lock file, a settings file. Opens /dev/null in place of each
// of descriptors 0, 1 and 2 that is closed. Call it first, before anything
// opens a file.
void KeepStandardDescriptorsOpen();

}  // namespace imagesaver::platform
