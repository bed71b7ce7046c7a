/*
 * Turns a show kind and a key press into a steering decision: KeysSteer says whether the keyboard
 * steers at all, and only then does SteeringKeyAction map the key, its modifiers and its repeat
 * flag to an action.
 */
#include "show/steering_keys.h"

namespace imagesaver::show {

bool KeysSteer(TShowKind kind, bool steerSetting)
{
    switch (kind) {
    case TShowKind::OneRun:
        return true;
    case TShowKind::OwnSaver:
        return steerSetting;
    case TShowKind::Package:
    case TShowKind::XScreenSaver:
    case TShowKind::Preview:
        return false;
    }
    return false;
}

TKeyAction SteeringKeyAction(int key, Qt::KeyboardModifiers modifiers, bool autoRepeat)
{
    if (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return TKeyAction::ByExitRules;
    const auto once = [autoRepeat](TKeyAction action) { return autoRepeat ? TKeyAction::Ignore : action; };
    switch (key) {
    case Qt::Key_Space:
        return once(TKeyAction::PauseOrResume);
    case Qt::Key_Right:
    case Qt::Key_PageDown:
        return TKeyAction::Next;
    case Qt::Key_Left:
    case Qt::Key_PageUp:
        return TKeyAction::Previous;
    case Qt::Key_I:
        return once(TKeyAction::ToggleInformation);
    case Qt::Key_H:
        return once(TKeyAction::HideForGood);
    default:
        return TKeyAction::ByExitRules;
    }
}

}  // namespace imagesaver::show
