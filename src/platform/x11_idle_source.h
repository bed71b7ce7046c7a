#pragma once
// The X server's idle time: the SYNC extension's IDLETIME counter, watched
// through server-side alarms on a long-lived X connection of the source's own,
// so the server says when the user has been idle long enough and when they
// come back; nothing polls. The source's Name() is "XSync IDLETIME".
#include "platform/idle_source.h"

#include <QString>

namespace imagesaver::platform {

// Connects to the X display `display` (empty: the session's, DISPLAY) and
// finds its IDLETIME counter. Null, with the reason, when the server cannot be
// reached or has no such counter.
// The class behind it is X11IdleSource.
IdleSourceOpening OpenX11IdleSource(const QString& display = {});

}  // namespace imagesaver::platform
