/*
 * Turns one classified input event and the exit settings into a decision whether to try exiting
 * and whether to drop the event; pointer motion consumes an allowance that the caller owns and
 * refills.
 */
#include "show/exit_rules.h"

namespace imagesaver::show {

TExitDecision DecideExit(const TExitSettings& settings, TInputKind kind, bool isEscape, int& countdown)
{
    TExitDecision decision;
    switch (kind) {
    case TInputKind::KeyDown:
        // With OnlyEscKeyExit only Escape counts; otherwise any key counts when ShowCursor or
        // KeyboardPress is set.
        if (settings.OnlyEscKeyExit)
            decision.TryExit = isEscape;
        else
            decision.TryExit = settings.ShowCursor || settings.KeyboardPress;
        break;
    case TInputKind::PointerMotion:
        if (settings.ShowCursor || settings.OnlyEscKeyExit || !settings.MouseMove)
            break;
        // Example: with countdown 6, six motion events lower it to 0 and the seventh tries to
        // exit.
        if (countdown <= 0)
            decision.TryExit = true;
        else
            --countdown;
        break;
    case TInputKind::LeftOrRightButtonDown:
        if (settings.ShowCursor || settings.OnlyEscKeyExit || !settings.MousePress)
            break;
        decision.TryExit = true;
        // The click that ends the show (or asks for the password) reaches no
        // window beneath.
        decision.Swallow = true;
        break;
    case TInputKind::OtherInput:
        break;
    }
    return decision;
}

}  // namespace imagesaver::show
