#pragma once
#include <QString>
#include <QStringList>

#include <optional>

namespace imagesaver::platform {

// The per-user single-instance lock: an flock() on a lock file, which the
// kernel releases when the process ends in any way, so a crash leaves no
// stale lock. The lock file lives in $XDG_RUNTIME_DIR, which belongs to the
// user alone; a session without it uses the private folder
// "/tmp/imagesaver-<uid>" instead. Another local user must never be able to
// hold the lock for us and so keep the saver from starting: a private folder
// that is not ours, not a real folder, or open to others is not used (the
// lock then fails and the program runs anyway).
enum class TInstanceLockResult {
    ilAcquired,        // this process holds the lock until it ends
    ilAlreadyRunning,  // another process of this user holds it
    ilFailed,          // the lock could not be made; the program runs anyway
};

// Takes the lock `name` (default "orbitecscreensaverimage", the name of the
// saver's single-instance mutex on Windows, kept so the lock says whose it
// is). The handle is kept open for the life of the process and never
// released explicitly.
TInstanceLockResult AcquireInstanceLock(const QString& name = QStringLiteral("orbitecscreensaverimage"));

// Takes one slot of the lock `name`: a single lock file in the same folder
// holds an independent lock for each slot number (a byte-range lock at that
// offset), so locks keyed by window ids leave one file however many windows
// come and go. Released by the kernel when the process ends, like the lock
// above.
TInstanceLockResult AcquireInstanceSlot(const QString& name, quint32 slot);

// The process holding the lock `name` (AcquireInstanceLock), as the
// kernel's table of locks names it, with the arguments it was started with
// (the program itself not counted). Nothing when no process holds it or the
// holder cannot be seen (another PID namespace).
struct TInstanceLockHolder {
    qint64 Pid = 0;
    QStringList Arguments;
};
std::optional<TInstanceLockHolder> InstanceLockHolder(const QString& name = QStringLiteral("orbitecscreensaverimage"));

// The private folder used without $XDG_RUNTIME_DIR: "imagesaver-<uid>" in
// `base` ("/tmp", fixed so that every process of the user agrees on it).
QString PrivateLockFolder(const QString& base = QStringLiteral("/tmp"));

// Takes the lock `name` in `folder`, a folder of this user alone. The folder
// is made with mode 0700 when missing; an existing one is used only when it
// is a real folder (not a link), owned by this user and closed to group and
// others, and the lock file in it only when it is a plain file of this user.
TInstanceLockResult AcquireLockInPrivateFolder(const QString& folder, const QString& name);

}  // namespace imagesaver::platform
