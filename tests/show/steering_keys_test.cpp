/*
 * Unit tests for the two decisions behind the steering keys. One is whether a kind of show lets
 * keys steer it, given its ticked setting. The other is which action a key press maps to, given
 * its modifiers and whether it is an auto-repeat. Both tests are tables: each case goes through
 * the pure function, and the inputs are printed on failure.
 */
#include "show/steering_keys.h"

#include <gtest/gtest.h>

namespace imagesaver::show {
namespace {

// Which shows the keys steer: the command line's one-run shows always, the
// user's own saver when its setting is ticked, never a saver package (its
// exit rules stand), XScreenSaver's window or a preview (the host's input).
TEST(SteeringKeys, KeysSteerOneRunShowsAndOwnSaversThatAskForIt)
{
    struct Case {
        TShowKind Kind;
        bool Ticked;
        bool Steer;
    };
    // Only OneRun ignores the tick, and OwnSaver follows it. Package, XScreenSaver and Preview
    // stay false even when ticked.
    const Case cases[] = {
        {TShowKind::OneRun, false, true},       {TShowKind::OneRun, true, true},
        {TShowKind::OwnSaver, true, true},      {TShowKind::OwnSaver, false, false},
        {TShowKind::Package, false, false},     {TShowKind::Package, true, false},
        {TShowKind::XScreenSaver, true, false}, {TShowKind::Preview, true, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KeysSteer(c.Kind, c.Ticked), c.Steer) << int(c.Kind) << " ticked " << c.Ticked;
}

TEST(SteeringKeys, EachKeyHasItsAction)
{
    struct Case {
        int Key;
        Qt::KeyboardModifiers Modifiers;
        bool Repeat;
        TKeyAction Action;
    };
    const Case cases[] = {
        {Qt::Key_Space, Qt::NoModifier, false, TKeyAction::PauseOrResume},
        {Qt::Key_Space, Qt::NoModifier, true, TKeyAction::Ignore},
        {Qt::Key_Right, Qt::NoModifier, false, TKeyAction::Next},
        {Qt::Key_Right, Qt::KeypadModifier, true, TKeyAction::Next},
        {Qt::Key_PageDown, Qt::NoModifier, false, TKeyAction::Next},
        {Qt::Key_Left, Qt::NoModifier, true, TKeyAction::Previous},
        {Qt::Key_PageUp, Qt::ShiftModifier, false, TKeyAction::Previous},
        {Qt::Key_I, Qt::ShiftModifier, false, TKeyAction::ToggleInformation},
        {Qt::Key_I, Qt::NoModifier, true, TKeyAction::Ignore},
        {Qt::Key_H, Qt::NoModifier, false, TKeyAction::HideForGood},
        {Qt::Key_H, Qt::NoModifier, true, TKeyAction::Ignore},
        {Qt::Key_Escape, Qt::NoModifier, false, TKeyAction::ByExitRules},
        {Qt::Key_Return, Qt::NoModifier, false, TKeyAction::ByExitRules},
        {Qt::Key_Up, Qt::NoModifier, false, TKeyAction::ByExitRules},
        {Qt::Key_Right, Qt::ControlModifier, false, TKeyAction::ByExitRules},
        {Qt::Key_H, Qt::AltModifier, false, TKeyAction::ByExitRules},
        {Qt::Key_Space, Qt::MetaModifier, false, TKeyAction::ByExitRules},
    };
    // The key code is printed in hex so that it can be matched against Qt's key values.
    for (const Case& c : cases)
        EXPECT_EQ(SteeringKeyAction(c.Key, c.Modifiers, c.Repeat), c.Action)
            << std::hex << c.Key << " modifiers " << int(c.Modifiers) << " repeat " << c.Repeat;
}

}  // namespace
}  // namespace imagesaver::show
