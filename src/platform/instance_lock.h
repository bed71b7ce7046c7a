#pragma once
#include <QString>

// The per-user single-instance lock. The kernel releases it when the process
// ends in any way, so a crash leaves no stale lock: an flock() on a file in
// $XDG_RUNTIME_DIR, or, without that folder, an abstract Unix socket whose
// name carries the user id.
enum class TInstanceLockResult {
    ilAcquired,        // this process holds the lock until it ends
    ilAlreadyRunning,  // another process of this user holds it
    ilFailed,          // the lock could not be made; the program runs anyway
};

// Takes the lock `name` (default "orbitecscreensaverimage"). The handle is
// kept open for the life of the process and never released explicitly.
TInstanceLockResult AcquireInstanceLock(const QString& name = QStringLiteral("orbitecscreensaverimage"));
