#pragma once
#include <functional>

namespace imagesaver::platform {

// SIGTERM and SIGINT end a show that a host (XScreenSaver) started. The
// signal handler only writes one byte into a pipe; `onSignal` then runs on
// the main thread from the event loop, where it may stop music and close
// windows safely. Installing again replaces the handler; a QCoreApplication
// must exist. Returns false when the pipe or the handlers cannot be set up.
bool InstallTerminationHandler(std::function<void(int signalNumber)> onSignal);
// Restores the default actions (tests).
void RemoveTerminationHandler();

}  // namespace imagesaver::platform
