#pragma once
// The idle notification of the session the program runs in, chosen at run
// time: Mutter's IdleMonitor on GNOME, the Wayland idle protocols on other
// compositors, the X server's idle counter on X11.

#include <QDBusConnection>
#include <QStringList>

#include <memory>

#include "platform/idle_source.h"

namespace imagesaver::platform {

// The first source the session offers, in the order above, or null when none
// is; `tried` then says why each was passed over.
std::unique_ptr<IdleSource> ChooseSessionIdleSource(const QDBusConnection& bus, QStringList* tried = nullptr);

}  // namespace imagesaver::platform
