#include "platform/termination_signals.h"

#include "platform/debug_log.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace imagesaver::platform {

namespace {

int pipeFds[2] = {-1, -1};
QSocketNotifier* notifier = nullptr;
std::function<void(int)> handler;

extern "C" void OnTerminationSignal(int signalNumber)
{
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    // Async-signal-safe: one write into a non-blocking pipe; a full pipe
    // already holds a pending wake-up, so a lost byte changes nothing.
    [[maybe_unused]] ssize_t written = write(pipeFds[1], &byte, 1);
    errno = savedErrno;
}

void DrainPipe()
{
    unsigned char buffer[64];
    int lastSignal = 0;
    for (;;) {
        const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        lastSignal = buffer[n - 1];
    }
    if (lastSignal != 0 && handler)
        handler(lastSignal);
}

}  // namespace

bool InstallTerminationHandler(std::function<void(int signalNumber)> onSignal)
{
    handler = std::move(onSignal);
    if (pipeFds[0] < 0) {
        if (pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
            DebugLog("signals", QStringLiteral("pipe2 failed: %1").arg(errno));
            pipeFds[0] = pipeFds[1] = -1;
            return false;
        }
        notifier = new QSocketNotifier(pipeFds[0], QSocketNotifier::Read);
        QObject::connect(notifier, &QSocketNotifier::activated, [] { DrainPipe(); });
    }
    struct sigaction action = {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return sigaction(SIGTERM, &action, nullptr) == 0 && sigaction(SIGINT, &action, nullptr) == 0;
}

void RemoveTerminationHandler()
{
    signal(SIGTERM, SIG_DFL);
    signal(SIGINT, SIG_DFL);
    handler = nullptr;
}

namespace {

volatile std::sig_atomic_t watchedSignal = 0;
struct sigaction watchedBefore[2];

extern "C" void OnWatchedSignal(int signalNumber) { watchedSignal = signalNumber; }

}  // namespace

TTerminationWatch::TTerminationWatch()
{
    watchedSignal = 0;
    struct sigaction action = {};
    action.sa_handler = OnWatchedSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    const int watched[] = {SIGTERM, SIGINT};
    for (int i = 0; i < 2; ++i) {
        sigaction(watched[i], &action, &watchedBefore[i]);
        // A signal the program was started ignoring stays ignored, as without the watch.
        if (watchedBefore[i].sa_handler == SIG_IGN)
            sigaction(watched[i], &watchedBefore[i], nullptr);
    }
}

TTerminationWatch::~TTerminationWatch()
{
    sigaction(SIGTERM, &watchedBefore[0], nullptr);
    sigaction(SIGINT, &watchedBefore[1], nullptr);
    // A signal that came after the wait's last look is not lost: it is
    // delivered again, now to what would have had it without the watch.
    if (const int signalNumber = watchedSignal; signalNumber != 0)
        raise(signalNumber);
}

int TTerminationWatch::Requested() const { return watchedSignal; }

void TTerminationWatch::EndAsRequested() const
{
    const int signalNumber = watchedSignal != 0 ? static_cast<int>(watchedSignal) : SIGTERM;
    signal(signalNumber, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signalNumber);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(signalNumber);
    _exit(128 + signalNumber);
}

}  // namespace imagesaver::platform
