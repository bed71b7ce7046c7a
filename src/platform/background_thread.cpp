#include "platform/background_thread.h"
#include "platform/xdg_folders.h"

#include <QDir>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/debug_log.h"

namespace imagesaver::platform {

namespace {

id_t ThisThread() { return static_cast<id_t>(::syscall(SYS_gettid)); }

// On Linux a nice value set for a thread's id is that thread's alone.
void SetThreadNice(id_t thread, int nice)
{
    if (::setpriority(PRIO_PROCESS, thread, nice) != 0)
        DebugLog("platform", QStringLiteral("thread keeps its priority: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
}

}  // namespace

void LowerThisThreadPriority(int steps)
{
    const id_t thread = ThisThread();
    errno = 0;
    const int now = ::getpriority(PRIO_PROCESS, thread);
    if (now == -1 && errno != 0)
        return;
    SetThreadNice(thread, std::min(19, now + std::max(0, steps)));
}

void MakeThisThreadBackground()
{
    const id_t thread = ThisThread();
    SetThreadNice(thread, 19);
#ifdef SYS_ioprio_set
    // IOPRIO_WHO_PROCESS (1) names a thread by its id; IOPRIO_CLASS_IDLE (3)
    // sits in the class bits above 13.
    constexpr int kWhoProcess = 1;
    constexpr int kIdleClass = 3 << 13;
    if (::syscall(SYS_ioprio_set, kWhoProcess, static_cast<int>(thread), kIdleClass) != 0)
        DebugLog("platform", QStringLiteral("background thread keeps its I/O class: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
#endif
}

QString UserCacheFolder()
{
    return QDir::cleanPath(XdgBaseFolder("XDG_CACHE_HOME", "/.cache")) + QStringLiteral("/imagesaver");
}

}  // namespace imagesaver::platform
