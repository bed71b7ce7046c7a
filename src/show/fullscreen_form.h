#pragma once
#include <QTimer>
#include <QWidget>

#include "settings/saver_settings.h"
#include "show/exit_rules.h"

class TRunPrismscreen;

// The screen saver proper: a frameless window above all others covering the
// primary screen in black, without a task-bar entry, the cursor hidden. It
// runs the slide show and its music and watches every input event of the
// application before any widget sees it; the input the settings name ends
// the show (after the password check, where one is in use). Closing stops
// music and transition, gives the cursor back and shows the closing message.
class TFullscreenForm : public QWidget {
    Q_OBJECT
public:
    explicit TFullscreenForm(const TSaverSetting& settings = SaverSettings);
    ~TFullscreenForm() override;

    // Covers the primary screen and shows the window.
    void ShowFullscreen();

    TRunPrismscreen* Runner = nullptr;
    QTimer MouseTimer;
    int MouseMoveCountdown = kMouseMoveAllowance;

    void TryExit();
    // Ends the show without the closing message (SIGTERM, SIGINT): music and
    // transition stopped, cursor back, event loop ended.
    void EndWithoutMessage();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormShow();
    void MouseTimerTimer();
    void StopShow();
    const TSaverSetting& settings_;
    bool shown_ = false;
    bool closing_ = false;
};
