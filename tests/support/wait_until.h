#pragma once
// Waits, up to `timeoutMs`, for a condition that another process makes true
// (a server up, a window shown, a file written), asking every `pollMs`.
#include <QElapsedTimer>
#include <QThread>

#include <functional>

namespace test_support {

// How long a test waits for what the program under test is about to do (a
// window shown, a picture drawn, a process ended). Far beyond what an idle
// machine needs: the suite also runs on a loaded CI machine and under the
// sanitizers, several times slower, and a wait that succeeds returns at once.
constexpr int kPatientMs = 60000;

inline bool WaitUntil(const std::function<bool()>& condition, int timeoutMs, int pollMs = 50)
{
    QElapsedTimer waited;
    waited.start();
    while (!condition()) {
        if (waited.elapsed() > timeoutMs)
            return false;
        QThread::msleep(static_cast<unsigned long>(pollMs));
    }
    return true;
}

}  // namespace test_support
