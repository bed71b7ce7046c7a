#include "show/fullscreen_form.h"

#include "platform/debug_log.h"
#include "platform/random.h"
#include "platform/timing_trace.h"
#include "platform/x11_window.h"
#include "show/run_prismscreen.h"
#include "show/saver_password.h"
#include "show/show_music.h"
#include "show/show_rules.h"
#include "transition/prismscreen.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QScreen>

namespace {

std::optional<TInputKind> InputKindOf(const QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        return TInputKind::KeyDown;
    case QEvent::MouseMove:
        return TInputKind::PointerMotion;
    case QEvent::MouseButtonPress: {
        const Qt::MouseButton button = static_cast<const QMouseEvent*>(event)->button();
        return button == Qt::LeftButton || button == Qt::RightButton ? TInputKind::LeftOrRightButtonDown
                                                                     : TInputKind::OtherInput;
    }
    default:
        return std::nullopt;
    }
}

}  // namespace

TFullscreenForm::TFullscreenForm(const TSaverSetting& settings) : settings_(settings)
{
    RandomizeFromClock();
    MouseMoveCountdown = kMouseMoveAllowance;
    setWindowTitle(QStringLiteral("Screen Show"));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_OpaquePaintEvent);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setAutoFillBackground(true);
    resize(539, 317);

    MouseTimer.setInterval(kMouseTimerMs);
    connect(&MouseTimer, &QTimer::timeout, this, &TFullscreenForm::MouseTimerTimer);
    MouseTimer.start();
    qApp->installEventFilter(this);
}

TFullscreenForm::~TFullscreenForm()
{
    qApp->removeEventFilter(this);
}

void TFullscreenForm::ShowFullscreen()
{
    // Without a window manager showFullScreen alone may leave a small window.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        setGeometry(screen->geometry());
    // The task bar is told before the window is mapped, so that it never
    // shows a button for it.
    X11SetSkipTaskbar(static_cast<std::uint32_t>(winId()));
    showFullScreen();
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
    X11RequestSkipTaskbar(static_cast<std::uint32_t>(winId()));
    SetSaverRunning(true, !settings_.ShowCursor);
    // The runner comes before the music: its set-up hands MediaPlayerMp3 on.
    Runner = new TRunPrismscreen(this, false, settings_);
    StartShowMusic();
    if (Runner->Display != nullptr)
        Runner->Display->repaint();
    // Keys reach the show even when the desktop left the focus elsewhere.
    grabKeyboard();
}

void TFullscreenForm::MouseTimerTimer()
{
    MouseMoveCountdown = kMouseMoveAllowance;
}

void TFullscreenForm::TryExit()
{
    if (VerifySaverPassword(static_cast<quint32>(winId()), true))
        close();
    MouseMoveCountdown = kMouseMoveAllowance;
}

bool TFullscreenForm::eventFilter(QObject* watched, QEvent* event)
{
    // Input reaches a top-level QWindow first and is then handed down the
    // widgets; looking at the window's copy sees each event exactly once.
    if (!isVisible() || closing_ || !watched->isWindowType())
        return false;
    const std::optional<TInputKind> kind = InputKindOf(event);
    if (!kind)
        return false;
    const bool escape = *kind == TInputKind::KeyDown && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape;
    const TExitSettings exitSettings{settings_.MouseMove, settings_.MousePress, settings_.KeyboardPress,
                                     settings_.ShowCursor, settings_.OnlyEscKeyExit};
    const TExitDecision decision = DecideExit(exitSettings, *kind, escape, MouseMoveCountdown);
    if (decision.TryExit) {
        DebugLog("show", QStringLiteral("exit input (event %1)").arg(int(event->type())));
        TimingTrace("exit-input", QStringLiteral("event=%1").arg(int(event->type())));
        TryExit();
    }
    return decision.Swallow;
}

void TFullscreenForm::StopShow()
{
    closing_ = true;
    StopShowMusic();
    if (Runner != nullptr)
        Runner->Halt();
    SetSaverRunning(false, true);
    releaseKeyboard();
    hide();
    TimingTrace("show-stopped");
}

void TFullscreenForm::EndWithoutMessage()
{
    if (!closing_)
        StopShow();
    QMetaObject::invokeMethod(qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

void TFullscreenForm::closeEvent(QCloseEvent* event)
{
    if (closing_) {
        event->accept();
        return;
    }
    StopShow();
    const QString message = ClosingMessageText(settings_.nagText);
    if (!message.isEmpty()) {
        QMessageBox box(QMessageBox::Information, QStringLiteral("Information"), message, QMessageBox::Ok);
        box.setTextFormat(Qt::PlainText);
        box.setWindowFlag(Qt::WindowStaysOnTopHint);
        box.exec();
    }
    event->accept();
    QMetaObject::invokeMethod(qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}
