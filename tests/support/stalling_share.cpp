// The C library's path calls of the test program, taken over so that paths
// under a chosen folder behave like a network share that stopped answering:
// the call waits until the test lets the share go (then fails with ENOENT,
// or looks at the folder that stands for the share that came back).
// The program's own calls and Qt's resolve to these definitions before the C
// library's.
#include "stalling_share.h"

#include <cerrno>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <mutex>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace imagesaver::test {

namespace {

struct TShare {
    std::mutex Mutex;
    std::condition_variable Released;
    std::string Prefix;  // empty: nothing stalls
    std::string Answers;  // the real folder of a share that comes back; empty: it fails
    std::string RealAnswers;  // the same with no links, as /proc names open files
    bool Stalling = false;
    std::thread::id Watched;
    bool WatchedLooked = false;
    int Waiting = 0;
};

// Never destroyed: a detached worker may still be waiting at exit.
TShare& Share()
{
    static TShare* share = new TShare;
    return *share;
}

bool UnderShare(const char* path)
{
    TShare& share = Share();
    std::lock_guard lock(share.Mutex);
    return path && !share.Prefix.empty() && std::strncmp(path, share.Prefix.c_str(), share.Prefix.size()) == 0;
}

// Waits while the share stalls. The path to look at: `path` itself off the
// share, else null (ENOENT set) or, for a share that comes back, the path
// under its answering folder, kept in `answered`.
const char* Stall(const char* path, std::string& answered)
{
    if (!UnderShare(path))
        return path;
    TShare& share = Share();
    std::unique_lock lock(share.Mutex);
    errno = ENOENT;
    if (std::this_thread::get_id() == share.Watched) {
        // Answered at once, so that a test that finds this fails rather than hangs.
        share.WatchedLooked = true;
        return nullptr;
    }
    ++share.Waiting;
    share.Released.wait_for(lock, std::chrono::seconds(30), [&] { return !share.Stalling; });
    --share.Waiting;
    errno = ENOENT;
    if (share.Stalling || share.Answers.empty())
        return nullptr;
    answered = share.Answers + '/' + (path + share.Prefix.size());
    return answered.c_str();
}

template <typename F>
F Next(const char* name)
{
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

// Whether the open file `fd` was opened on the share (from its answering
// folder), which then tells the kernel's file system type of FUSE.
bool OpenedOnShare(int fd)
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[4096];
    const ssize_t length = ::readlink(link, target, sizeof target - 1);
    if (length <= 0)
        return false;
    target[length] = '\0';
    TShare& share = Share();
    std::lock_guard lock(share.Mutex);
    const std::string& answers = share.RealAnswers;
    return !answers.empty() && std::strncmp(target, answers.c_str(), answers.size()) == 0
           && target[answers.size()] == '/';
}

}  // namespace

TStallingShare::TStallingShare(const std::string& prefix) : TStallingShare(prefix, std::string()) {}

TStallingShare::TStallingShare(const std::string& prefix, const std::string& answers)
{
    std::lock_guard lock(Share().Mutex);
    Share().Prefix = prefix;
    Share().Answers = answers;
    char* real = answers.empty() ? nullptr : Next<char* (*)(const char*, char*)>("realpath")(answers.c_str(), nullptr);
    Share().RealAnswers = real ? real : "";
    std::free(real);
    Share().Stalling = true;
    Share().Watched = std::this_thread::get_id();
    Share().WatchedLooked = false;
}

TStallingShare::~TStallingShare() { Release(); }

void TStallingShare::Release()
{
    std::lock_guard lock(Share().Mutex);
    Share().Stalling = false;
    Share().Released.notify_all();
}

bool TStallingShare::CreatorLooked() const
{
    std::lock_guard lock(Share().Mutex);
    return Share().WatchedLooked;
}

int TStallingShare::Waiting() const
{
    std::lock_guard lock(Share().Mutex);
    return Share().Waiting;
}

}  // namespace imagesaver::test

using imagesaver::test::Next;
using imagesaver::test::OpenedOnShare;
using imagesaver::test::Stall;

extern "C" {

int stat(const char* path, struct stat* info)
{
    std::string answered;
    const char* real = Stall(path, answered);
    return !real ? -1 : Next<int (*)(const char*, struct stat*)>("stat")(real, info);
}

int stat64(const char* path, struct stat64* info)
{
    std::string answered;
    const char* real = Stall(path, answered);
    return !real ? -1 : Next<int (*)(const char*, struct stat64*)>("stat64")(real, info);
}

int lstat(const char* path, struct stat* info)
{
    std::string answered;
    const char* real = Stall(path, answered);
    return !real ? -1 : Next<int (*)(const char*, struct stat*)>("lstat")(real, info);
}

int lstat64(const char* path, struct stat64* info)
{
    std::string answered;
    const char* real = Stall(path, answered);
    return !real ? -1 : Next<int (*)(const char*, struct stat64*)>("lstat64")(real, info);
}

int fstatat(int dir, const char* path, struct stat* info, int flags)
{
    std::string answered;
    const char* real = Stall(path, answered);
    return !real ? -1 : Next<int (*)(int, const char*, struct stat*, int)>("fstatat")(dir, real, info, flags);
}

int statx(int dir, const char* path, int flags, unsigned int mask, struct statx* info)
{
    std::string answered;
    const char* real = Stall(path, answered);
    return !real ? -1
                 : Next<int (*)(int, const char*, int, unsigned int, struct statx*)>("statx")(dir, real, flags, mask, info);
}

int access(const char* path, int mode)
{
    std::string answered;
    const char* real = Stall(path, answered);
    return !real ? -1 : Next<int (*)(const char*, int)>("access")(real, mode);
}

int open(const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? va_arg(arguments, mode_t) : 0;
    va_end(arguments);
    std::string answered;
    const char* real = Stall(path, answered);
    return !real ? -1 : Next<int (*)(const char*, int, ...)>("open")(real, flags, mode);
}

int open64(const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? va_arg(arguments, mode_t) : 0;
    va_end(arguments);
    std::string answered;
    const char* real = Stall(path, answered);
    return !real ? -1 : Next<int (*)(const char*, int, ...)>("open64")(real, flags, mode);
}

DIR* opendir(const char* path)
{
    std::string answered;
    const char* real = Stall(path, answered);
    return !real ? nullptr : Next<DIR* (*)(const char*)>("opendir")(real);
}

int fstatfs(int fd, struct statfs* info)
{
    const int result = Next<int (*)(int, struct statfs*)>("fstatfs")(fd, info);
    if (result == 0 && OpenedOnShare(fd))
        info->f_type = FUSE_SUPER_MAGIC;
    return result;
}

int fstatfs64(int fd, struct statfs64* info)
{
    const int result = Next<int (*)(int, struct statfs64*)>("fstatfs64")(fd, info);
    if (result == 0 && OpenedOnShare(fd))
        info->f_type = FUSE_SUPER_MAGIC;
    return result;
}

char* realpath(const char* path, char* resolved)
{
    std::string answered;
    const char* real = Stall(path, answered);
    return !real ? nullptr : Next<char* (*)(const char*, char*)>("realpath")(real, resolved);
}

}  // extern "C"
