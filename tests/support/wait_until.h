#pragma once
// Waits, up to `timeoutMs`, for a condition that another process makes true
// (a server up, a window shown, a file written), asking every `pollMs`.
#include <QElapsedTimer>
#include <QThread>

#include <functional>

namespace test_support {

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
