/*
 * Runs a show inside a foreign X11 window, or as a free preview window. Start checks that the host
 * exists, embeds the native window, sizes it to the host and starts a watcher that resizes it or
 * ends the show; the show() call then triggers showEvent, which creates the TRunPrismscreen runner
 * once. EndShow stops music and the runner and queues the application's exit. TPreviewForm creates
 * its runner on its first show, without a host.
 */
#include "show/embedded_show.h"

#include "platform/debug_log.h"
#include "platform/x11_window.h"
#include "show/run_prismscreen.h"
#include "show/show_notice.h"
#include "show/show_music.h"
#include "transition/device_pixels.h"
#include "transition/prismscreen.h"

#include <QCoreApplication>
#include <QWindow>

namespace imagesaver::show {

TEmbeddedShowForm::TEmbeddedShowForm(Kind kind, std::uint32_t hostWindow, const TShowInput& input)
    : kind_(kind), host_(hostWindow), input_(input), settings_(input.Settings)
{
    setWindowTitle(kind == Kind::Preview ? QStringLiteral("PreviewForm") : QStringLiteral("Screen Show"));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_OpaquePaintEvent);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setAutoFillBackground(true);
}

bool TEmbeddedShowForm::Start()
{
    // The host is checked before anything is created, so a missing host leaves nothing to clean
    // up.
    const std::optional<QSize> hostSize = platform::X11WindowSize(host_);
    if (!hostSize) {
        platform::DebugLog("show", QStringLiteral("host window 0x%1 does not exist").arg(host_, 0, 16));
        return false;
    }
    // The host owns input: XScreenSaver watches and grabs it itself. Events
    // fall through our window to the host's.
    if (kind_ == Kind::Hosted)
        setAttribute(Qt::WA_TransparentForMouseEvents);
    // Forces creation of the native window, so windowHandle() is not null for the input flag and
    // the embedding below.
    winId();
    QWindow* window = windowHandle();
    if (kind_ == Kind::Hosted)
        window->setFlag(Qt::WindowTransparentForInput);
    if (!platform::X11EmbedInto(window, host_))
        return false;
    // An embedded window has no frame, so covering the host's area exactly
    // keeps the picture centred in it. The host measures in device pixels.
    const auto logicalSize = [this](QSize device) {
        // The conversion uses the window's ratio at the time of each call, so later resizes use
        // the current ratio.
        return transition::DeviceToLogicalRect(QRect(QPoint(), device), devicePixelRatioF()).size();
    };
    setGeometry(QRect(QPoint(), logicalSize(*hostSize)));

    watcher_ = new platform::THostWindowWatcher(host_, 250, this);
    connect(watcher_, &platform::THostWindowWatcher::HostResized, this, [this, logicalSize](QSize size) {
        // Geometry is set only when the logical size actually changes.
        if (logicalSize(size) != this->size())
            setGeometry(QRect(QPoint(), logicalSize(size)));
    });
    connect(watcher_, &platform::THostWindowWatcher::HostGone, this, &TEmbeddedShowForm::EndShow);
    show();
    return true;
}

void TEmbeddedShowForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // showEvent runs on every show; the runner, notice and music are set up only the first time.
    if (!shown_) {
        shown_ = true;
        FormShow();
    }
}

void TEmbeddedShowForm::FormShow()
{
    Runner = new TRunPrismscreen(this, kind_ == Kind::Preview, settings_, input_.Pictures, input_.Captions);
    // Only a hosted show plays music; the preview stays silent.
    ConnectNothingToShowNotice(Runner, this, input_, kind_ == Kind::Hosted);
    if (kind_ == Kind::Hosted)
        StartShowMusic(settings_, input_.Folders);
    // The runner may have no display, so it is checked before repainting.
    if (Runner->Display != nullptr)
        Runner->Display->repaint();
}

void TEmbeddedShowForm::EndShow()
{
    // Repeated calls, such as the host vanishing and then a termination signal, do nothing after
    // the first.
    if (ended_)
        return;
    ended_ = true;
    if (kind_ == Kind::Hosted)
        StopShowMusic();
    if (Runner != nullptr)
        Runner->Halt();
    // Queued, so the event loop exits after the current handler has returned.
    QMetaObject::invokeMethod(qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

TPreviewForm::TPreviewForm(const TShowInput& input) : input_(input), settings_(input.Settings)
{
    setWindowTitle(QStringLiteral("PreviewForm"));
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setAutoFillBackground(true);
    // With no host, the window opens at a fixed place and size.
    move(235, 129);
    resize(517, 392);
}

void TPreviewForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (shown_)
        return;
    shown_ = true;
    // winId() creates the native window whose id the taskbar request needs.
    platform::X11RequestSkipTaskbar(static_cast<std::uint32_t>(winId()));
    Runner = new TRunPrismscreen(this, true, settings_, input_.Pictures, input_.Captions);
    ConnectNothingToShowNotice(Runner, this, input_, false);
}

}  // namespace imagesaver::show
