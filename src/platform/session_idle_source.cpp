#include "platform/session_idle_source.h"

#include "platform/mutter_idle_source.h"
#include "platform/wayland_idle_source.h"
#include "platform/x11_idle_source.h"

namespace imagesaver::platform {

namespace {

IdleSourceOpening OpenMutterIdleSource(const QDBusConnection& bus)
{
    if (!MutterIdleSource::Offered(bus))
        return {nullptr, QStringLiteral("Mutter IdleMonitor: not on the session bus")};
    return {std::make_unique<MutterIdleSource>(bus), QString()};
}

// The sources in the order they are tried: the first that opens wins.
// Mutter comes first because GNOME's Wayland session offers none of the
// Wayland idle protocols, and in its X11 session Mutter's monitor sees the
// same input as the X server. Then the Wayland compositor's own protocols
// (ext-idle-notify-v1, else org_kde_kwin_idle), then the X server's idle
// counter.
using TOpen = IdleSourceOpening (*)(const QDBusConnection& bus);
const TOpen kSources[] = {
    &OpenMutterIdleSource,
    [](const QDBusConnection&) { return OpenWaylandIdleSource(); },
    [](const QDBusConnection&) { return OpenX11IdleSource(); },
};

}  // namespace

std::unique_ptr<IdleSource> ChooseSessionIdleSource(const QDBusConnection& bus, QStringList* tried)
{
    for (const TOpen open : kSources) {
        IdleSourceOpening opening = open(bus);
        if (opening.source)
            return std::move(opening.source);
        if (tried)
            *tried << opening.whyNot;
    }
    return nullptr;
}

}  // namespace imagesaver::platform
