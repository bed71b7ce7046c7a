#include "show/show_entry.h"

#include "platform/debug_log.h"
#include "platform/library_output.h"
#include "platform/termination_signals.h"
#include "platform/timing_trace.h"
#include "platform/x11_window.h"
#include "show/embedded_show.h"
#include "show/fullscreen_show.h"
#include "show/saver_password.h"

#include <QApplication>

namespace imagesaver::show {

int RunFullscreenShow(const TShowInput& input, std::optional<std::uint32_t> host, TShowKind kind)
{
    if (host && !platform::ForeignWindowsReachable()) {
        // XScreenSaver is an X11 program; its window cannot be reached here.
        platform::DebugLog("show", QStringLiteral("window 0x%1 named, but this session has no X11 windows").arg(*host, 0, 16));
        return 0;
    }
    if (host) {
        // XScreenSaver runs us: draw into its window, leave input, locking
        // and ending to it, and end cleanly when it signals. (Start-up has
        // switched the music off for its small settings preview.)
        TEmbeddedShowForm form(TEmbeddedShowForm::Kind::Hosted, *host, input);
        platform::InstallTerminationHandler([&form](int signalNumber) {
            platform::DebugLog("show", QStringLiteral("signal %1: ending the show").arg(signalNumber));
            form.EndShow();
        });
        if (!form.Start())
            return 0;
        const int result = QApplication::exec();
        platform::RemoveTerminationHandler();
        return result;
    }
    QApplication::setQuitOnLastWindowClosed(false);
    const bool keysSteer = KeysSteer(kind, input.Settings.KeysSteerShow);
    platform::DebugLog("show", keysSteer ? QStringLiteral("keys steer the show") : QStringLiteral("keys end the show"));
    TFullscreenShow show(input, keysSteer);
    // A show ended from outside (logout, Ctrl+C in a terminal, an idle
    // daemon) still stops its music and gives the cursor back.
    platform::InstallTerminationHandler([&show](int signalNumber) {
        platform::DebugLog("show", QStringLiteral("signal %1: ending the show").arg(signalNumber));
        platform::TimingTrace("exit-signal", QStringLiteral("signal=%1").arg(signalNumber));
        show.EndWithoutMessage();
    });
    show.Start();
    const int result = QApplication::exec();
    platform::RemoveTerminationHandler();
    return result;
}

int RunPreview(const TShowInput& input, quint32 hostWindow)
{
    if (hostWindow == 0) {
        TPreviewForm form(input);
        platform::X11SetSkipTaskbar(static_cast<std::uint32_t>(form.winId()));
        form.show();
        return QApplication::exec();
    }
    if (!platform::ForeignWindowsReachable()) {
        platform::TellUser(QStringLiteral("imagesaver: a preview inside window %1 needs an X11 session; "
                                "this session does not let programs draw into other programs' windows")
                     .arg(hostWindow));
        return 0;
    }
    TEmbeddedShowForm form(TEmbeddedShowForm::Kind::Preview, hostWindow, input);
    if (!form.Start())
        return 0;
    return QApplication::exec();
}

int RunPasswordChange(quint32 hostWindow)
{
    return ChangeSaverPassword(hostWindow);
}

}  // namespace imagesaver::show
