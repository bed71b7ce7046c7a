#include "platform/quiet_sound_libraries.h"

#include "platform/debug_log.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include <dlfcn.h>

namespace imagesaver::platform {

namespace {

// snd_lib_error_handler_t, declared here so that ALSA's headers are not
// needed to build.
using AlsaErrorHandler = void (*)(const char* file, int line, const char* function, int error,
                                  const char* format, ...);
using AlsaSetErrorHandler = int (*)(AlsaErrorHandler);

extern "C" void AlsaErrorToDebugLog(const char*, int, const char* function, int, const char* format, ...)
{
    if (!DebugLogEnabled())
        return;
    char text[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    DebugLog("sound", QStringLiteral("ALSA %1: %2").arg(QString::fromLocal8Bit(function), QString::fromLocal8Bit(text)));
}

}  // namespace

void QuietSoundLibraries()
{
    if (!DebugLogEnabled())
        setenv("ALSOFT_LOGLEVEL", "0", 0);  // a value the user set stays
    // The handler is a global of the one libasound in the process, which the
    // sound back ends load later; loading it now and keeping it loaded makes
    // the handler theirs too. No libasound: nothing to quiet.
    void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL);
    if (alsa == nullptr)
        return;
    if (auto set = reinterpret_cast<AlsaSetErrorHandler>(dlsym(alsa, "snd_lib_error_set_handler")))
        set(AlsaErrorToDebugLog);
}

}  // namespace imagesaver::platform
