/*
 * Lowers the calling thread's CPU priority and I/O class through Linux system calls, and names the
 * per-user cache folder under the XDG cache base.
 */
#include "platform/background_thread.h"
#include "platform/xdg_folders.h"

#include <QDir>

#include <cerrno>
#include <cstring>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/debug_log.h"

namespace imagesaver::platform {

void MakeThisThreadBackground()
{
    // Given a thread id instead of a process id, setpriority on Linux changes this thread alone,
    // so the show's other threads keep their priority.
    const auto thread = static_cast<id_t>(::syscall(SYS_gettid));
    if (::setpriority(PRIO_PROCESS, thread, 19) != 0)
        DebugLog("platform", QStringLiteral("background thread keeps its priority: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
#ifdef SYS_ioprio_set
    // IOPRIO_WHO_PROCESS (1) names a thread by its id; IOPRIO_CLASS_IDLE (3)
    // sits in the class bits above 13.
    constexpr int kWhoProcess = 1;
    constexpr int kIdleClass = 3 << 13;
    // Built without SYS_ioprio_set, the thread keeps its I/O class and only its CPU priority
    // drops.
    if (::syscall(SYS_ioprio_set, kWhoProcess, static_cast<int>(thread), kIdleClass) != 0)
        DebugLog("platform", QStringLiteral("background thread keeps its I/O class: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
#endif
}

QString UserCacheFolder()
{
    // cleanPath removes a trailing or doubled slash from the base before the program's subfolder
    // is appended.
    return QDir::cleanPath(XdgBaseFolder("XDG_CACHE_HOME", "/.cache")) + QStringLiteral("/imagesaver");
}

}  // namespace imagesaver::platform
