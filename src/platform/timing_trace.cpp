/*
 * Opens the file named by IMAGESAVER_TIMING once, on first use, and appends one timestamped line
 * per event to it; when the variable is unset or empty, or the file cannot be opened, every call
 * returns at once.
 */
#include "platform/timing_trace.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>

namespace imagesaver::platform {

namespace {

std::FILE* TraceFile()
{
    static std::FILE* const file = [] {
        const char* path = std::getenv("IMAGESAVER_TIMING");
        return (path && *path) ? std::fopen(path, "ae") : nullptr;
    }();
    return file;
}

}  // namespace

bool TimingTraceEnabled()
{
    return TraceFile() != nullptr;
}

void TimingTrace(const char* event, const QString& details)
{
    std::FILE* file = TraceFile();
    if (!file)
        return;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const QByteArray text = details.toUtf8();
    static std::mutex lock;
    const std::lock_guard<std::mutex> guard(lock);
    // tv_nsec / 1000 gives microseconds padded to six digits, so 5,000,000 ns prints as .005000.
    std::fprintf(file, "%lld.%06ld %s%s%s\n", static_cast<long long>(now.tv_sec), now.tv_nsec / 1000, event,
                 text.isEmpty() ? "" : " ", text.constData());
    std::fflush(file);
}

}  // namespace imagesaver::platform
