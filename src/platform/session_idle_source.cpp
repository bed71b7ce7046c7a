#include "platform/session_idle_source.h"

#include "platform/mutter_idle_source.h"

namespace imagesaver::platform {

namespace {

// One row per kind of session, in the order they are tried: the first whose
// `Offered` answers wins. Mutter comes first because GNOME's Wayland session
// offers none of the Wayland idle protocols and its X11 session's idle
// counter does not see Wayland input.
struct TIdleSourceKind {
    const char* Name;
    bool (*Offered)(const QDBusConnection& bus);
    std::unique_ptr<IdleSource> (*Create)(const QDBusConnection& bus);
};

const TIdleSourceKind kKinds[] = {
    {"Mutter IdleMonitor", &MutterIdleSource::Offered,
     [](const QDBusConnection& bus) -> std::unique_ptr<IdleSource> { return std::make_unique<MutterIdleSource>(bus); }},
};

}  // namespace

std::unique_ptr<IdleSource> ChooseSessionIdleSource(const QDBusConnection& bus, QStringList* tried)
{
    for (const TIdleSourceKind& kind : kKinds) {
        if (kind.Offered(bus))
            return kind.Create(bus);
        if (tried)
            *tried << QStringLiteral("%1: not offered by this session").arg(QLatin1String(kind.Name));
    }
    return nullptr;
}

}  // namespace imagesaver::platform
