/*
 * Runs the show over every monitor. Start makes the one deck all windows share, gives each screen
 * that ScreensToCover picks a TFullscreenForm, starts the music and grabs the keyboard; after
 * that, each screen Qt adds or removes re-runs CoverScreens. An application-wide event filter
 * sorts the input that reaches a top-level window: with keysSteer set, steering keys go to Steer,
 * which passes pauses, steps and hiding on to every form's runner and overlay, and all other input
 * goes through DecideExit. Ending sets closing_ first, after which CoverScreens, GrabKeyboard,
 * Steer, the filter and EndShow do nothing; it halts and hides every form and quits the event
 * loop, after the closing message when there is one.
 */
#include "show/fullscreen_show.h"

#include "platform/debug_log.h"
#include "platform/hidden_photos.h"
#include "platform/random.h"
#include "platform/timing_trace.h"
#include "show/fullscreen_form.h"
#include "show/picture_deck.h"
#include "show/run_prismscreen.h"
#include "show/show_overlay.h"
#include "show/show_pictures.h"
#include "show/saver_password.h"
#include "show/screen_plan.h"
#include "show/show_music.h"
#include "show/show_rules.h"

#include <QApplication>
#include <QCursor>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QScreen>

#include <algorithm>

namespace imagesaver::show {

namespace {

// Sorts an event into the kinds the exit rules know. Events that are not input give nullopt, and
// the filter passes them on untouched. Left and right presses share one kind; any other button is
// OtherInput.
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

// The exit is queued, so it runs from the event loop once the current event, filter or slot has
// returned.
void EndEventLoop()
{
    QMetaObject::invokeMethod(qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

}  // namespace

// The random source is seeded here, before Start makes the deck. The filter is installed on qApp,
// so it sees events meant for every object of the application, the windows of later forms
// included.
TFullscreenShow::TFullscreenShow(const TShowInput& input, bool keysSteer)
    : input_(input), settings_(input.Settings), keysSteer_(keysSteer)
{
    platform::RandomizeFromClock();
    MouseMoveCountdown = kMouseMoveAllowance;
    MouseTimer.setInterval(kMouseTimerMs);
    connect(&MouseTimer, &QTimer::timeout, this, &TFullscreenShow::MouseTimerTimer);
    MouseTimer.start();
    qApp->installEventFilter(this);
}

// The filter goes first, so no event reaches a show whose forms are being deleted. The forms are
// owned as raw pointers and deleted here.
TFullscreenShow::~TFullscreenShow()
{
    qApp->removeEventFilter(this);
    for (TFullscreenForm* form : forms_)
        delete form;
}

// Runs only once. started_ is set before CoverScreens, so CoverScreens already grabs the keyboard
// for the forms it makes.
void TFullscreenShow::Start()
{
    if (started_)
        return;
    started_ = true;
    // Every form made later joins this same deck, which is why it must exist before CoverScreens.
    deck_ = MakeShowDeck(settings_, input_.Pictures);
    // The cursor is hidden unless the settings ask to show it.
    SetSaverRunning(true, !settings_.ShowCursor);
    CoverScreens();
    StartShowMusic(settings_, input_.Folders);
    GrabKeyboard();
    // Queued: a removed screen is gone from the list, and Qt has moved its
    // windows elsewhere, once the event that removed it is handled.
    connect(qApp, &QGuiApplication::screenAdded, this, &TFullscreenShow::CoverScreens, Qt::QueuedConnection);
    // A screen that goes away can leave the first form, which holds the keyboard, as the one that
    // is dropped; CoverScreens grabs again in that case.
    connect(qApp, &QGuiApplication::screenRemoved, this, &TFullscreenShow::CoverScreens, Qt::QueuedConnection);
}

// Does nothing once the show is closing, so a screen change during shutdown makes no new windows.
void TFullscreenShow::CoverScreens()
{
    if (closing_)
        return;
    // areas is filled in the order of screens, so each index ScreensToCover returns maps back to
    // the same QScreen.
    const QList<QScreen*> screens = QGuiApplication::screens();
    std::vector<QRect> areas;
    for (QScreen* screen : screens)
        areas.push_back(screen->geometry());
    // Only screens that are still listed end up in wanted, so none of its entries is null.
    std::vector<QScreen*> wanted;
    for (int index : ScreensToCover(areas))
        wanted.push_back(screens[index]);

    // A form stays only if its screen is still wanted. A form whose QScreen was destroyed reports
    // a null ShownScreen, which is never found in wanted, so it is dropped too.
    for (auto it = forms_.begin(); it != forms_.end();) {
        TFullscreenForm* form = *it;
        if (std::find(wanted.begin(), wanted.end(), form->ShownScreen()) != wanted.end()) {
            ++it;
            continue;
        }
        platform::DebugLog("show", QStringLiteral("monitor gone: its show ends"));
        // The grab is released before the form goes, so keyboardHolder_ never points at a deleted
        // window; a new grab follows at the end.
        if (form == keyboardHolder_) {
            form->releaseKeyboard();
            keyboardHolder_ = nullptr;
        }
        // The runner is stopped before the window is hidden and deleted.
        form->Halt();
        form->hide();
        // Deleted once control returns to the event loop rather than at once, since this runs from
        // a queued slot that may still have events pending for the form.
        form->deleteLater();
        it = forms_.erase(it);
    }
    // Each wanted screen without a form gets one. A second pass is needed because the first pass
    // only removes.
    for (QScreen* screen : wanted) {
        const bool covered = std::any_of(forms_.begin(), forms_.end(),
                                         [screen](TFullscreenForm* form) { return form->ShownScreen() == screen; });
        if (covered)
            continue;
        platform::DebugLog("show", QStringLiteral("covering monitor %1 at %2,%3 (%4 x %5)")
                             .arg(screen->name())
                             .arg(screen->geometry().x())
                             .arg(screen->geometry().y())
                             .arg(screen->geometry().width())
                             .arg(screen->geometry().height()));
        // The close callback ends the whole show with its closing message.
        auto* form = new TFullscreenForm(screen, deck_, [this] { EndShow(true); }, input_);
        forms_.push_back(form);
        // Must come before ShowFullscreen, because the overlay is made when the window is first
        // shown.
        form->SetSteered(keysSteer_);
        form->ShowFullscreen();
        // A monitor plugged in during a pause starts paused too, so every monitor stays in step
        // with paused_.
        if (paused_ && form->Runner != nullptr) {
            form->Runner->SetPaused(true);
            if (form->Overlay != nullptr)
                form->Overlay->SetPaused(true);
        }
    }
    // Restores the grab when the holder was dropped above or never set. Before Start it does
    // nothing.
    if (keyboardHolder_ == nullptr && started_)
        GrabKeyboard();
}

// The first form always takes the grab. Nothing is grabbed when there are no forms or the show is
// closing.
void TFullscreenShow::GrabKeyboard()
{
    // Keys reach the show even when the desktop left the focus elsewhere.
    if (forms_.empty() || closing_)
        return;
    keyboardHolder_ = forms_.front();
    keyboardHolder_->grabKeyboard();
}

// Each tick resets MouseMoveCountdown to kMouseMoveAllowance, the value DecideExit gets with the
// next input.
void TFullscreenShow::MouseTimerTimer()
{
    MouseMoveCountdown = kMouseMoveAllowance;
}

// The password prompt is parented to the first form's window, or 0 when there is none. The show
// ends only when the check passes. The countdown is reset whatever the outcome.
void TFullscreenShow::TryExit()
{
    const quint32 window = forms_.empty() ? 0 : static_cast<quint32>(forms_.front()->winId());
    if (VerifySaverPassword(window, true))
        EndShow(true);
    MouseMoveCountdown = kMouseMoveAllowance;
}

// True while any form is visible. The filter ignores input before the first window shows and after
// StopShow hides them all.
bool TFullscreenShow::Visible() const
{
    return std::any_of(forms_.begin(), forms_.end(), [](const TFullscreenForm* form) { return form->isVisible(); });
}

// Returning true swallows the event, so no widget sees it.
bool TFullscreenShow::eventFilter(QObject* watched, QEvent* event)
{
    // Input reaches a top-level QWindow first and is then handed down the
    // widgets; looking at the window's copy sees each event exactly once.
    if (closing_ || !watched->isWindowType())
        return false;
    const std::optional<TInputKind> kind = InputKindOf(event);
    if (!kind || !Visible())
        return false;
    // A steering key is always swallowed. ByExitRules falls through to the exit rules like any
    // other key.
    if (*kind == TInputKind::KeyDown && keysSteer_) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const TKeyAction action = SteeringKeyAction(key->key(), key->modifiers(), key->isAutoRepeat());
        if (action != TKeyAction::ByExitRules) {
            Steer(action);
            return true;
        }
    }
    // Escape is told apart for the rules that only let that key end the show.
    const bool escape = *kind == TInputKind::KeyDown && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape;
    const TExitSettings exitSettings{settings_.MouseMove, settings_.MousePress, settings_.KeyboardPress,
                                     settings_.ShowCursor, settings_.OnlyEscKeyExit};
    // The decision covers two separate things: whether to try to exit, and whether the event is
    // swallowed. An event can be swallowed without any exit attempt.
    const TExitDecision decision = DecideExit(exitSettings, *kind, escape, MouseMoveCountdown);
    if (decision.TryExit) {
        platform::DebugLog("show", QStringLiteral("exit input (event %1)").arg(int(event->type())));
        platform::TimingTrace("exit-input", QStringLiteral("event=%1").arg(int(event->type())));
        TryExit();
    }
    return decision.Swallow;
}

// Does nothing while closing, or before Start has made a deck.
void TFullscreenShow::Steer(TKeyAction action)
{
    if (closing_ || !deck_)
        return;
    platform::TimingTrace("steer", QStringLiteral("action=%1").arg(int(action)));
    platform::DebugLog("show", QStringLiteral("steering key: action %1").arg(int(action)));
    switch (action) {
    // One paused_ flag covers every form and the music; CoverScreens gives it to forms added
    // later.
    case TKeyAction::PauseOrResume:
        paused_ = !paused_;
        for (TFullscreenForm* form : forms_) {
            if (form->Runner != nullptr)
                form->Runner->SetPaused(paused_);
            if (form->Overlay != nullptr)
                form->Overlay->SetPaused(paused_);
        }
        PauseShowMusic(paused_);
        break;
    case TKeyAction::Next:
    case TKeyAction::Previous: {
        // The pictures prepared for the next steps are the wrong ones when
        // the table moves in its history: they go back to the deck first.
        const bool back = action == TKeyAction::Previous;
        // Going back always makes the prepared pictures stale. Going forward makes them stale only
        // while the deck is paging through history; otherwise they are the next new cards and
        // stay.
        if (back || deck_->InHistory()) {
            for (TFullscreenForm* form : forms_) {
                if (form->Runner != nullptr)
                    form->Runner->ReturnPrepared();
            }
        }
        // Forward past the history's newest page deals new pictures.
        const bool moved = back ? deck_->StepBack() : (deck_->StepForward(), true);
        // If the step back failed, the prepared pictures were already returned above, so
        // PrepareAhead makes the runner prepare again from the same place.
        for (TFullscreenForm* form : forms_) {
            if (form->Runner == nullptr)
                continue;
            if (moved)
                form->Runner->StepNow();
            else
                form->Runner->PrepareAhead();  // nothing older: the show stays
        }
        break;
    }
    case TKeyAction::ToggleInformation:
        // The toggle is kept on the show so that every overlay shows the same state.
        informationShown_ = !informationShown_;
        for (TFullscreenForm* form : forms_) {
            if (form->Overlay != nullptr)
                form->Overlay->SetInformationShown(informationShown_);
        }
        break;
    case TKeyAction::HideForGood:
        HideCurrentPhoto();
        break;
    case TKeyAction::ByExitRules:
    case TKeyAction::Ignore:
        break;
    }
}

// Falls back to the first form when the pointer is over none. Returns null only when there are no
// forms.
TFullscreenForm* TFullscreenShow::FormUnderPointer() const
{
    const QPoint pointer = QCursor::pos();
    for (TFullscreenForm* form : forms_) {
        if (form->geometry().contains(pointer))
            return form;
    }
    return forms_.empty() ? nullptr : forms_.front();
}

void TFullscreenShow::HideCurrentPhoto()
{
    // Only the form under the pointer decides which photos are hidden.
    TFullscreenForm* form = FormUnderPointer();
    if (form == nullptr || form->Runner == nullptr)
        return;
    // A portrait pair is hidden as it was shown, both photos: the key
    // answers for what is on screen, and one of the two would otherwise
    // come back beside another photo at once.
    QStringList photos;
    // Empty names, photos the deck already hides, and a partner that is the same file are all
    // skipped. Hiding an empty list does nothing.
    for (const QString& photo : {form->Runner->CurrentFile(), form->Runner->CurrentPartnerFile()}) {
        if (!photo.isEmpty() && !deck_->IsHidden(photo) && !photos.contains(photo))
            photos << photo;
    }
    if (photos.isEmpty())
        return;
    // kept becomes false if any photo could not be saved to the hidden list. The deck still hides
    // that photo, but only until this show ends.
    bool kept = true;
    QStringList names;
    for (const QString& photo : photos) {
        QString error;
        if (platform::AddHiddenPhoto(platform::HiddenPhotosPath(), photo, &error)) {
            platform::DebugLog("show", QStringLiteral("%1 hidden").arg(photo));
        } else {
            kept = false;
            platform::DebugLog("show", QStringLiteral("%1 hidden for this show only: %2").arg(photo, error));
        }
        deck_->Hide(photo);
        names << QFileInfo(photo).fileName();
    }
    // The notice appears only on the window whose photos were hidden.
    if (form->Overlay != nullptr) {
        const QString named = names.join(QStringLiteral(", "));
        form->Overlay->Notify(kept ? QStringLiteral("Hidden: %1").arg(named)
                                   : QStringLiteral("Hidden until the show ends: %1").arg(named));
    }
    // Every monitor showing one of them moves on.
    for (TFullscreenForm* other : forms_) {
        // Checks both the current and the partner file, so a monitor showing either photo of the
        // pair moves on at once.
        if (other->Runner != nullptr
            && (photos.contains(other->Runner->CurrentFile()) || photos.contains(other->Runner->CurrentPartnerFile())))
            other->Runner->StepNow();
    }
}

// closing_ is set first, so the filter, Steer and CoverScreens stop reacting while the windows go.
// Every runner is halted before any window is hidden, and SetSaverRunning gives the cursor back.
void TFullscreenShow::StopShow()
{
    closing_ = true;
    StopShowMusic();
    for (TFullscreenForm* form : forms_)
        form->Halt();
    SetSaverRunning(false, true);
    if (keyboardHolder_ != nullptr)
        keyboardHolder_->releaseKeyboard();
    for (TFullscreenForm* form : forms_)
        form->hide();
    platform::TimingTrace("show-stopped");
}

// Runs only once. When there is no message (withMessage false, or empty text) the loop ends at
// once.
void TFullscreenShow::EndShow(bool withMessage)
{
    if (closing_)
        return;
    StopShow();
    // withMessage false gives an empty text, which takes the early exit below.
    const QString message = withMessage ? ClosingMessageText(settings_.nagText) : QString();
    if (message.isEmpty()) {
        EndEventLoop();
        return;
    }
    // Shown without a loop of its own (EndShow runs inside an input event's
    // filter): the main loop ends once the message is answered.
    closingMessage_ = std::make_unique<QMessageBox>(QMessageBox::Information, QStringLiteral("Information"), message,
                                                    QMessageBox::Ok);
    // Plain text, so the settings' text is never read as markup.
    closingMessage_->setTextFormat(Qt::PlainText);
    closingMessage_->setWindowFlag(Qt::WindowStaysOnTopHint);
    // The box is a member, so it outlives this call; the event loop ends only when it is answered.
    connect(closingMessage_.get(), &QMessageBox::finished, this, [] { EndEventLoop(); });
    closingMessage_->show();
}

// Also works after EndShow has run: a closing message still open then no longer holds the loop
// open.
void TFullscreenShow::EndWithoutMessage()
{
    if (!closing_)
        StopShow();
    EndEventLoop();
}

}  // namespace imagesaver::show
