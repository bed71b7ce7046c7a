#pragma once
#include <QObject>
#include <QTimer>
#include <memory>
#include <vector>

#include "settings/saver_settings.h"
#include "show/exit_rules.h"
#include "show/show_input.h"
#include "show/steering_keys.h"

class QMessageBox;
class QScreen;

namespace imagesaver::show {

class TFullscreenForm;
class TPictureDeck;

// The screen saver proper. It covers every monitor with a window of its own
// (TFullscreenForm, each with its own slide show, all dealt from one deck so
// that no two show the same picture), follows monitors that are
// plugged in or removed while it runs, and does once per show what concerns
// the whole desktop: it tells the platform a saver runs and hides the
// cursor, plays the music, watches every input event of the application
// before any widget sees it, and ends on the input the settings name, on
// any monitor, after the password check where one is in use. Ending stops
// the music and every monitor's show, gives the cursor back and shows the
// closing message once.
class TFullscreenShow : public QObject {
    Q_OBJECT
public:
    // `keysSteer`: the keys steer this show (show/steering_keys.h) rather
    // than end it.
    TFullscreenShow(const TShowInput& input, bool keysSteer);
    ~TFullscreenShow() override;

    // Shows the windows and starts the music.
    void Start();

    QTimer MouseTimer;
    int MouseMoveCountdown = kMouseMoveAllowance;

    void TryExit();
    // Ends the show without the closing message (SIGTERM, SIGINT): music and
    // transitions stopped, cursor back, event loop ended.
    void EndWithoutMessage();

    const std::vector<TFullscreenForm*>& Forms() const { return forms_; }

    // What a steering key does (TKeyAction).
    void Steer(TKeyAction action);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Gives every screen to cover a window and drops the windows of screens
    // that are gone (or now mirror another).
    void CoverScreens();
    void MouseTimerTimer();
    // The keyboard goes to one of the show's windows, whichever monitor it
    // is on (X11; a Wayland compositor gives it to the focused window).
    void GrabKeyboard();
    void StopShow();
    void EndShow(bool withMessage);
    bool Visible() const;
    // The window whose picture H hides: the one under the pointer.
    TFullscreenForm* FormUnderPointer() const;
    void HideCurrentPhoto();

    const TShowInput& input_;
    const settings::TSaverSetting& settings_;
    std::vector<TFullscreenForm*> forms_;
    std::unique_ptr<QMessageBox> closingMessage_;
    TFullscreenForm* keyboardHolder_ = nullptr;
    std::shared_ptr<TPictureDeck> deck_;
    bool started_ = false;
    bool closing_ = false;
    bool keysSteer_ = false;
    bool paused_ = false;
    bool informationShown_ = false;
};

}  // namespace imagesaver::show
