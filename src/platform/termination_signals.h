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

// SIGTERM and SIGINT while start-up waits for work that may stall (a saver
// on a network share that stopped answering), before there is an event loop:
// noted while the watch lives, so that the wait can stop, then the process
// ends as the signal asks (EndAsRequested). The actions in force before are
// restored when it goes, and a signal that came meanwhile is then raised
// again, so that none is lost. One at a time.
class TTerminationWatch {
public:
    TTerminationWatch();
    ~TTerminationWatch();
    TTerminationWatch(const TTerminationWatch&) = delete;
    TTerminationWatch& operator=(const TTerminationWatch&) = delete;

    // The signal that came, 0 while none did.
    int Requested() const;
    // Ends the process by the requested signal's default action, as it would
    // have ended without the watch: nothing of the program runs after it (no
    // exit handlers under a worker left at work).
    [[noreturn]] void EndAsRequested() const;
};

}  // namespace imagesaver::platform
