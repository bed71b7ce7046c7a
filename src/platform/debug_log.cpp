/*
 * Writes tagged developer messages to stderr when IMAGESAVER_DEBUG is set.
 */
#include "platform/debug_log.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace imagesaver::platform {

bool DebugLogEnabled()
{
    // Read once, on the first call, and cached, so a later change of the variable has no effect;
    // unset, empty or "0" keeps the log off.
    static const bool enabled = [] {
        const char* value = std::getenv("IMAGESAVER_DEBUG");
        return value && *value && std::strcmp(value, "0") != 0;
    }();
    return enabled;
}

void DebugLog(const char* area, const QString& message)
{
    if (!DebugLogEnabled())
        return;
    std::fprintf(stderr, "imagesaver[%s]: %s\n", area, message.toLocal8Bit().constData());
}

}  // namespace imagesaver::platform
