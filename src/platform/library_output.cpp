#include "platform/library_output.h"

#include "platform/debug_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <QByteArray>

#include <cerrno>
#include <cstdint>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define IMAGESAVER_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(undefined_behavior_sanitizer)
#define IMAGESAVER_SANITIZED 1
#endif
#endif

#ifdef IMAGESAVER_SANITIZED
#include <sanitizer/common_interface_defs.h>
#endif

namespace imagesaver::platform {

namespace {
// Where the program's own lines go once descriptor 2 points elsewhere.
int userDescriptor = 2;
}  // namespace

void KeepLibraryOutputForDebugLog()
{
    if (DebugLogEnabled() || userDescriptor != 2)
        return;
    // Libraries write to descriptor 2 itself (libpng's default error handler
    // cannot be replaced from outside Qt), so the descriptor is what moves.
    const int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (nowhere < 0)
        return;
    const int original = ::fcntl(2, F_DUPFD_CLOEXEC, 3);
    if (original >= 0) {
        userDescriptor = original;
#ifdef IMAGESAVER_SANITIZED
        __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<std::intptr_t>(original)));
#endif
    }
    ::dup2(nowhere, 2);
    ::close(nowhere);
}

void TellUser(const QString& line)
{
    const QByteArray bytes = line.toLocal8Bit() + '\n';
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(userDescriptor, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        written += n;
    }
}

bool UserReadsStandardError()
{
    return ::isatty(userDescriptor) == 1;
}

}  // namespace imagesaver::platform
