#include "show/exit_rules.h"

#include <gtest/gtest.h>

namespace imagesaver::show {

namespace {

// Settings: MouseMove, MousePress, KeyboardPress, ShowCursor, OnlyEscKeyExit.
struct Row {
    TExitSettings settings;
    bool anyKey, escape, click, motion;
};

TEST(ExitRules, DecisionTable)
{
    const Row rows[] = {
        // defaults: keys and clicks, no motion
        {{false, true, true, false, false}, true, true, true, false},
        {{true, true, true, false, false}, true, true, true, true},
        // ShowCursor: every key, no pointer input
        {{true, true, false, true, false}, true, true, false, false},
        // OnlyEscKeyExit beats everything else
        {{true, true, true, false, true}, false, true, false, false},
        {{true, true, true, true, true}, false, true, false, false},
        // keyboard off: no key at all
        {{false, true, false, false, false}, false, false, true, false},
        // everything off: nothing ends the show
        {{false, false, false, false, false}, false, false, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.settings.MouseMove << row.settings.MousePress
                                        << row.settings.KeyboardPress << row.settings.ShowCursor
                                        << row.settings.OnlyEscKeyExit);
        int countdown = 0;  // exhausted: the next motion counts
        EXPECT_EQ(DecideExit(row.settings, TInputKind::KeyDown, false, countdown).TryExit, row.anyKey);
        EXPECT_EQ(DecideExit(row.settings, TInputKind::KeyDown, true, countdown).TryExit, row.escape);
        const TExitDecision click = DecideExit(row.settings, TInputKind::LeftOrRightButtonDown, false, countdown);
        EXPECT_EQ(click.TryExit, row.click);
        EXPECT_EQ(click.Swallow, row.click);
        EXPECT_EQ(DecideExit(row.settings, TInputKind::PointerMotion, false, countdown).TryExit, row.motion);
        EXPECT_FALSE(DecideExit(row.settings, TInputKind::OtherInput, false, countdown).TryExit);
    }
}

TEST(ExitRules, MotionEndsTheShowOnTheSeventhEventOfAPeriod)
{
    const TExitSettings settings{true, true, true, false, false};
    int countdown = kMouseMoveAllowance;
    for (int i = 0; i < kMouseMoveAllowance; ++i)
        EXPECT_FALSE(DecideExit(settings, TInputKind::PointerMotion, false, countdown).TryExit) << i;
    EXPECT_EQ(countdown, 0);
    EXPECT_TRUE(DecideExit(settings, TInputKind::PointerMotion, false, countdown).TryExit);

    // A negative allowance (never set so by the window) still ends it.
    countdown = -3;
    EXPECT_TRUE(DecideExit(settings, TInputKind::PointerMotion, false, countdown).TryExit);
}

}  // namespace

}  // namespace imagesaver::show
