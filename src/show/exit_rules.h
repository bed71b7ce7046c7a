#pragma once

namespace imagesaver::show {

// Which input ends the full-screen show. The window's input filter turns
// every key, button and motion event into one of these kinds and asks
// DecideExit; the decision is kept apart from Qt so it can be checked for
// every combination of settings.

struct TExitSettings {
    bool MouseMove = false;
    bool MousePress = true;
    bool KeyboardPress = true;
    bool ShowCursor = false;
    bool OnlyEscKeyExit = false;
};

enum class TInputKind {
    KeyDown,        // a key press (auto-repeat included)
    PointerMotion,  // the pointer moved
    LeftOrRightButtonDown,
    OtherInput,  // middle button, releases, double clicks, wheel ...
};

struct TExitDecision {
    bool TryExit = false;  // ask for the password (if any) and close
    bool Swallow = false;  // drop the event before any widget sees it
};

// Pointer motion is tolerated up to this many events per MouseTimer period:
// a window that appears under the pointer gets a few synthetic ones.
constexpr int kMouseMoveAllowance = 6;
constexpr int kMouseTimerMs = 2000;

// `countdown` is the motion allowance left (MouseMoveCountdown); a tolerated
// motion event lowers it. The caller resets it to kMouseMoveAllowance every
// kMouseTimerMs and after every exit attempt.
TExitDecision DecideExit(const TExitSettings& settings, TInputKind kind, bool isEscape, int& countdown);

}  // namespace imagesaver::show
