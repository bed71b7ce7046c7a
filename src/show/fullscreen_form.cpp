#include "show/fullscreen_form.h"

#include "platform/x11_monitors.h"
#include "platform/x11_window.h"
#include "show/run_prismscreen.h"
#include "show/show_notice.h"
#include "show/show_overlay.h"
#include "transition/prismscreen.h"

#include <QCloseEvent>
#include <QScreen>

namespace imagesaver::show {

TFullscreenForm::TFullscreenForm(QScreen* screen, std::shared_ptr<TPictureDeck> deck,
                                 std::function<void()> closeRequested, const TShowInput& input)
    : screen_(screen), deck_(std::move(deck)), closeRequested_(std::move(closeRequested)), input_(input),
      settings_(input.Settings)
{
    setWindowTitle(QStringLiteral("Screen Show"));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_OpaquePaintEvent);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setAutoFillBackground(true);
    resize(539, 317);
    if (screen_ != nullptr)
        connect(screen_, &QScreen::geometryChanged, this, &TFullscreenForm::CoverScreen);
}

void TFullscreenForm::CoverScreen()
{
    if (screen_ == nullptr)
        return;
    // The screen first: on Wayland it names the output the compositor makes
    // the window full screen on. Without a window manager showFullScreen
    // alone may leave a small window, hence the geometry too.
    setScreen(screen_);
    setGeometry(screen_->geometry());
    CoverExactly();
}

// At a fractional scale Qt rounds the monitor to whole logical units and the
// window to whole pixels from those: a 1366-pixel monitor at 1.5 would get a
// window 1367 pixels wide, spilling onto the next monitor. Where the monitor
// is known in the server's pixels, the window is placed there exactly, and
// the show composes for that size.
void TFullscreenForm::CoverExactly()
{
    const std::optional<QRect> monitor = platform::X11MonitorGeometry(screen_->name());
    exactSize_ = monitor ? monitor->size() : QSize();
    if (monitor && testAttribute(Qt::WA_WState_Created))
        platform::X11PlaceWindow(static_cast<std::uint32_t>(winId()), *monitor);
    if (Runner != nullptr && Runner->Display != nullptr)
        Runner->Display->SetDeviceSize(exactSize_);
}

void TFullscreenForm::ShowFullscreen()
{
    CoverScreen();
    // The task bar is told before the window is mapped, so that it never
    // shows a button for it.
    platform::X11SetSkipTaskbar(static_cast<std::uint32_t>(winId()));
    showFullScreen();
    CoverExactly();  // the window exists now
    raise();
    activateWindow();
}

void TFullscreenForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!shown_) {
        shown_ = true;
        FormShow();
    }
}

void TFullscreenForm::FormShow()
{
    platform::X11RequestSkipTaskbar(static_cast<std::uint32_t>(winId()));
    Runner = new TRunPrismscreen(this, false, settings_, input_.Pictures, input_.Captions);
    Runner->JoinDeck(deck_);
    ConnectNothingToShowNotice(Runner, this, input_, false);
    if (steered_) {
        Overlay = new TShowOverlay(this);
        // A step back shows the picture before at once, and a step forward
        // again the one left; one further back is read again. Each
        // composition kept holds a screen's worth of pixels (25 MB at 4K)
        // beside the one on screen, which the latest shares.
        Runner->RecentPicturesKept = 2;
        Runner->OnPictureShown = [this](const QString& file, const QString& partner) {
            Overlay->PictureShown(file, partner);
        };
    }
    if (Runner->Display != nullptr)
        Runner->Display->repaint();
}

void TFullscreenForm::Halt()
{
    if (Runner != nullptr)
        Runner->Halt();
}

void TFullscreenForm::closeEvent(QCloseEvent* event)
{
    // Only the show closes its windows; a close the desktop asks for (a
    // window manager's close key) ends the whole show.
    event->ignore();
    if (closeRequested_)
        closeRequested_();
}

}  // namespace imagesaver::show
