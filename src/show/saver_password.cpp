#include "show/saver_password.h"

#include "platform/cursor_count.h"
#include "platform/debug_log.h"
#include "platform/user_store.h"
#include "settings/settings_file.h"

namespace imagesaver::show {

namespace {

// Asks the desktop's password provider. No provider exists for Linux
// desktops in this build; a provider that cannot be found lets the show
// close, as on systems without the provider library.
bool AskPasswordProvider(quint32 window)
{
    platform::DebugLog("password", QStringLiteral("no password provider for window 0x%1; the show may close")
                             .arg(window, 0, 16));
    return true;
}

}  // namespace

bool SaverPasswordInUse()
{
    const std::optional<QString> value =
        platform::UserStoreValue(QStringLiteral("Control Panel\\desktop"), QStringLiteral("ScreenSaveUsePassword"));
    if (!value)
        return false;
    // A value that is not an integer fails to read, and a failed check
    // answers "may close": the same as no password.
    const std::optional<std::int32_t> number = settings::ParseStrictInt32(*value);
    return number.has_value() && *number != 0;
}

bool VerifySaverPassword(quint32 window, bool touchCursor)
{
    if (!SaverPasswordInUse())
        return true;
    if (touchCursor)
        platform::ShowCursorCount(true);
    const bool mayClose = AskPasswordProvider(window);
    if (touchCursor)
        platform::ShowCursorCount(false);
    return mayClose;
}

int ChangeSaverPassword(quint32 parent)
{
    platform::DebugLog("password", QStringLiteral("no password-change provider (parent 0x%1)").arg(parent, 0, 16));
    return -1;
}

void SetSaverRunning(bool running, bool touchCursor)
{
    if (touchCursor)
        platform::ShowCursorCount(!running);
}

}  // namespace imagesaver::show
