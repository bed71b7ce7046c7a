/*
 * Opens both GNOME schemas by lookup and checks that all three keys exist before reading any of
 * them. A missing schema or a missing key gives no value, and each opened object is unreferenced
 * on every path.
 */
#include "platform/gnome_lock_settings.h"

// GIO before anything of Qt's: its headers name struct members "signals".
#include <gio/gio.h>

namespace imagesaver::platform {

namespace {

// A GSettings object for `schema`, or null when the schema is not
// installed (g_settings_new() would end the process).
GSettings* OpenSchema(const char* schema)
{
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (source == nullptr)
        return nullptr;
    // TRUE also searches the sources that the default source is layered over.
    GSettingsSchema* found = g_settings_schema_source_lookup(source, schema, TRUE);
    if (found == nullptr)
        return nullptr;
    GSettings* settings = g_settings_new_full(found, nullptr, nullptr);
    // The new GSettings holds its own reference to the schema, so the lookup's reference is
    // dropped here.
    g_settings_schema_unref(found);
    return settings;
}

bool HasKey(GSettings* settings, const char* key)
{
    GSettingsSchema* schema = nullptr;
    // g_object_get hands out a new reference to the schema, which is released below.
    g_object_get(settings, "settings-schema", &schema, nullptr);
    const bool has = schema != nullptr && g_settings_schema_has_key(schema, key);
    if (schema != nullptr)
        g_settings_schema_unref(schema);
    return has;
}

}  // namespace

std::optional<TGnomeLockSettings> ReadGnomeLockSettings()
{
    GSettings* session = OpenSchema("org.gnome.desktop.session");
    GSettings* screensaver = OpenSchema("org.gnome.desktop.screensaver");
    std::optional<TGnomeLockSettings> result;
    if (session != nullptr && screensaver != nullptr && HasKey(session, "idle-delay")
        && HasKey(screensaver, "lock-enabled") && HasKey(screensaver, "lock-delay")) {
        result.emplace();
        const guint idle = g_settings_get_uint(session, "idle-delay");
        // An idle-delay of 0 leaves IdleDelay empty. For example, 300 gives 300 seconds, and 0
        // means GNOME never blanks.
        if (idle > 0)
            result->IdleDelay = std::chrono::seconds(idle);
        result->LockEnabled = g_settings_get_boolean(screensaver, "lock-enabled");
        // The lock delay is copied as it stands, with 0 kept as 0.
        result->LockDelay = std::chrono::seconds(g_settings_get_uint(screensaver, "lock-delay"));
    }
    if (session != nullptr)
        g_object_unref(session);
    if (screensaver != nullptr)
        g_object_unref(screensaver);
    return result;
}

}  // namespace imagesaver::platform
