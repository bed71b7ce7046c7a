#pragma once
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <functional>
#include <memory>

#include "settings/saver_settings.h"
#include "show/show_input.h"

namespace imagesaver::show {

class TPictureDeck;
class TRunPrismscreen;
class TShowOverlay;

// One monitor's window of the full-screen show: frameless, above all other
// windows, black, without a task-bar entry, covering its screen and
// following that screen's size. It runs a slide show of its own (its own
// runner, pictures fitted to this monitor) dealt from the deck all monitors
// share. Everything that happens once per show (input, music, cursor,
// closing) belongs to TFullscreenShow, which owns these windows.
class TFullscreenForm : public QWidget {
    Q_OBJECT
public:
    // `deck` deals the pictures of every monitor of the show;
    // `closeRequested` runs when the desktop asks the window to close.
    TFullscreenForm(QScreen* screen, std::shared_ptr<TPictureDeck> deck, std::function<void()> closeRequested,
                    const TShowInput& input);

    // Covers the screen and shows the window.
    void ShowFullscreen();
    QScreen* ShownScreen() const { return screen_; }
    // Stops the transition, then the runner's timer.
    void Halt();

    // Keys steer this show: its window gets the marks they show (the paused
    // sign, notices, the information line). Call before ShowFullscreen.
    void SetSteered(bool steered) { steered_ = steered; }

    TRunPrismscreen* Runner = nullptr;
    TShowOverlay* Overlay = nullptr;  // when steered

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FormShow();
    void CoverScreen();
    void CoverExactly();
    QPointer<QScreen> screen_;
    std::shared_ptr<TPictureDeck> deck_;
    std::function<void()> closeRequested_;
    const TShowInput& input_;
    const settings::TSaverSetting& settings_;
    bool shown_ = false;
    bool steered_ = false;
    QSize exactSize_;  // the monitor in device pixels, when the platform knows it
};

}  // namespace imagesaver::show
