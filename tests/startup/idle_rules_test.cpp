// The idle watcher's decisions on plain values: no bus, display or process.
#include <gtest/gtest.h>

#include "startup/idle_rules.h"

using namespace imagesaver::startup;
using namespace std::chrono_literals;

namespace {

constexpr TMillis kMinute = 60000ms;

// The kinds of the actions, without their reasons, dropping log notes.
std::vector<TIdleActionKind> Kinds(const TIdleActions& actions)
{
    std::vector<TIdleActionKind> kinds;
    for (const TIdleAction& action : actions) {
        if (action.Kind != TIdleActionKind::Note)
            kinds.push_back(action.Kind);
    }
    return kinds;
}

using K = TIdleActionKind;
const std::vector<K> kNothing;
const std::vector<K> kStart{K::StartShow};

TIdlePlan Plan(TMillis startAfter = 5 * kMinute)
{
    TIdlePlan plan;
    plan.StartAfter = startAfter;
    return plan;
}

}  // namespace

TEST(IdleRules, OneShowPerIdlePeriodAndInputReArms)
{
    TIdleRules rules(Plan());
    EXPECT_EQ(Kinds(rules.UserIdle(5 * kMinute)), kStart);
    rules.ShowStarted(5 * kMinute);
    EXPECT_TRUE(rules.ShowRunning());
    // A second idle report while the show runs (input that the show's exit
    // rule ignores, then idle again) starts nothing.
    rules.UserActive(6 * kMinute);
    EXPECT_EQ(Kinds(rules.UserIdle(11 * kMinute)), kNothing);
    // The show's end does not start another within the same idle period...
    EXPECT_EQ(Kinds(rules.ShowEnded(12 * kMinute)), kNothing);
    EXPECT_FALSE(rules.ShowRunning());
    rules.InhibitorChanged(QStringLiteral("MPRIS"), QStringLiteral("vlc"), 12 * kMinute);
    EXPECT_EQ(Kinds(rules.InhibitorChanged(QStringLiteral("MPRIS"), QString(), 13 * kMinute)), kNothing);
    // ...input re-arms, and the next idle period starts the show again.
    rules.UserActive(14 * kMinute);
    EXPECT_EQ(Kinds(rules.UserIdle(19 * kMinute)), kStart);
}

TEST(IdleRules, ShowThatFailsToStartWaitsForTheNextIdlePeriod)
{
    TIdleRules rules(Plan());
    EXPECT_EQ(Kinds(rules.UserIdle(5 * kMinute)), kStart);
    rules.ShowEnded(5 * kMinute);  // the process did not start
    EXPECT_EQ(Kinds(rules.UserIdle(6 * kMinute)), kNothing);
    rules.UserActive(7 * kMinute);
    EXPECT_EQ(Kinds(rules.UserIdle(12 * kMinute)), kStart);
}

TEST(IdleRules, InhibitorsHoldTheShowOffUntilTheLastLetsGo)
{
    TIdleRules rules(Plan());
    rules.InhibitorChanged(QStringLiteral("gnome-session"), QStringLiteral("Firefox"), 0ms);
    rules.InhibitorChanged(QStringLiteral("MPRIS"), QStringLiteral("mpv"), 0ms);
    const TIdleActions held = rules.UserIdle(5 * kMinute);
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held[0].Kind, K::Note);
    EXPECT_TRUE(held[0].Why.contains(QStringLiteral("gnome-session: Firefox"))) << held[0].Why.toStdString();
    EXPECT_TRUE(held[0].Why.contains(QStringLiteral("MPRIS: mpv")));
    EXPECT_EQ(Kinds(rules.InhibitorChanged(QStringLiteral("MPRIS"), QString(), 6 * kMinute)), kNothing);
    // The same holder reported again changes nothing.
    EXPECT_TRUE(rules.InhibitorChanged(QStringLiteral("gnome-session"), QStringLiteral("Firefox"), 6 * kMinute).empty());
    EXPECT_EQ(Kinds(rules.InhibitorChanged(QStringLiteral("gnome-session"), QString(), 7 * kMinute)), kStart);
    // An inhibitor that comes while the show runs does not end it.
    EXPECT_EQ(Kinds(rules.InhibitorChanged(QStringLiteral("MPRIS"), QStringLiteral("mpv"), 8 * kMinute)), kNothing);
    EXPECT_TRUE(rules.ShowRunning());
}

TEST(IdleRules, AnInhibitorLetGoWhileTheUserWorksStartsNothing)
{
    TIdleRules rules(Plan());
    rules.InhibitorChanged(QStringLiteral("logind"), QStringLiteral("idle"), 0ms);
    EXPECT_EQ(Kinds(rules.InhibitorChanged(QStringLiteral("logind"), QString(), 1 * kMinute)), kNothing);
    EXPECT_EQ(Kinds(rules.UserIdle(5 * kMinute)), kStart);
}

TEST(IdleRules, TheLockEndsTheShowAndHoldsOffTheNext)
{
    TIdleRules rules(Plan());
    rules.UserIdle(5 * kMinute);
    rules.ShowStarted(5 * kMinute);
    EXPECT_EQ(Kinds(rules.LockChanged(true, 6 * kMinute)), std::vector<K>{K::EndShow});
    rules.ShowEnded(6 * kMinute);
    // Unlocking is input: nothing starts until the next idle period, and
    // none while the screen is locked.
    EXPECT_EQ(Kinds(rules.LockChanged(false, 7 * kMinute)), kNothing);
    rules.UserActive(7 * kMinute);
    rules.LockChanged(true, 8 * kMinute);
    EXPECT_EQ(Kinds(rules.UserIdle(12 * kMinute)), kNothing);
    EXPECT_FALSE(rules.NextDeadline());
}

TEST(IdleRules, AShowStartedByHandCountsAsTheShowOfThisIdlePeriod)
{
    TIdleRules rules(Plan());
    EXPECT_EQ(Kinds(rules.UserIdle(5 * kMinute, true)), kNothing);
    EXPECT_EQ(Kinds(rules.InhibitorChanged(QStringLiteral("MPRIS"), QStringLiteral("vlc"), 6 * kMinute)), kNothing);
    EXPECT_EQ(Kinds(rules.InhibitorChanged(QStringLiteral("MPRIS"), QString(), 7 * kMinute)), kNothing);
    rules.UserActive(8 * kMinute);
    EXPECT_EQ(Kinds(rules.UserIdle(13 * kMinute, false)), kStart);
}

TEST(IdleRules, LockAfterTheShowHasRunItsMinutes)
{
    TIdlePlan plan = Plan();
    plan.LockAfterShow = 10 * kMinute;
    TIdleRules rules(plan);
    EXPECT_FALSE(rules.NextDeadline());
    rules.UserIdle(5 * kMinute);
    rules.ShowStarted(5 * kMinute);
    ASSERT_EQ(rules.NextDeadline(), 15 * kMinute);
    EXPECT_EQ(Kinds(rules.TimeReached(14 * kMinute)), kNothing);
    EXPECT_EQ(Kinds(rules.TimeReached(15 * kMinute)), (std::vector<K>{K::Lock, K::EndShow}));
    // Asked once: the lock's own report then finds the show on its way out.
    EXPECT_FALSE(rules.NextDeadline());
    EXPECT_EQ(Kinds(rules.LockChanged(true, 15 * kMinute)), kNothing);
}

TEST(IdleRules, InputWhileTheShowRunsCancelsTheLock)
{
    TIdlePlan plan = Plan();
    plan.LockAfterShow = 10 * kMinute;
    TIdleRules rules(plan);
    rules.UserIdle(5 * kMinute);
    rules.UserActive(6 * kMinute);  // a mouse movement the show's exit rule ignores
    EXPECT_FALSE(rules.NextDeadline());
    EXPECT_EQ(Kinds(rules.TimeReached(15 * kMinute)), kNothing);
}

// GNOME: the watcher holds the desktop awake while the show runs, locks when
// GNOME's own settings would have, and lets the desktop blank after the
// show has run as long as its blank delay.
TEST(IdleRules, DesktopHeldAwakeWhileTheShowRuns)
{
    struct TCase {
        const char* Name;
        std::optional<TMillis> LockAfterShow;
        std::optional<TMillis> DesktopLockAfterIdle;
        TMillis ExpectedLock;  // 0: no lock before the blank delay's release
    };
    const TCase cases[] = {
        {"desktop's lock first", 30 * kMinute, 12 * kMinute, 12 * kMinute},
        {"user's lock first", 3 * kMinute, 12 * kMinute, 5 * kMinute + 3 * kMinute},
        {"desktop never locks", std::nullopt, std::nullopt, 0ms},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TIdlePlan plan = Plan();
        plan.HoldDesktopAwake = true;
        plan.LockAfterShow = c.LockAfterShow;
        plan.DesktopLockAfterIdle = c.DesktopLockAfterIdle;
        plan.DesktopBlankAfter = 20 * kMinute;
        TIdleRules rules(plan);
        EXPECT_EQ(Kinds(rules.UserIdle(5 * kMinute)), (std::vector<K>{K::StartShow, K::HoldDesktopAwake}));
        rules.ShowStarted(5 * kMinute);
        if (c.ExpectedLock != 0ms) {
            ASSERT_EQ(rules.NextDeadline(), c.ExpectedLock);
            EXPECT_EQ(Kinds(rules.TimeReached(c.ExpectedLock)), (std::vector<K>{K::Lock, K::EndShow}));
            EXPECT_EQ(Kinds(rules.ShowEnded(c.ExpectedLock)), std::vector<K>{K::ReleaseDesktop});
        } else {
            ASSERT_EQ(rules.NextDeadline(), 25 * kMinute);
            EXPECT_EQ(Kinds(rules.TimeReached(25 * kMinute)), std::vector<K>{K::ReleaseDesktop});
            EXPECT_FALSE(rules.NextDeadline());
            // Released once: the show's end gives back nothing more.
            EXPECT_EQ(Kinds(rules.ShowEnded(26 * kMinute)), kNothing);
        }
    }
}

TEST(IdleRules, NoShowWhereTheDesktopLocksAtOnce)
{
    TIdlePlan plan = Plan();
    plan.HoldDesktopAwake = true;
    plan.DesktopLockAfterIdle = 5 * kMinute;  // GNOME's defaults with the show after 5 minutes
    TIdleRules rules(plan);
    EXPECT_EQ(Kinds(rules.UserIdle(5 * kMinute)), kNothing);
}

TEST(IdleRules, OnceQuitsAfterTheShow)
{
    TIdlePlan plan = Plan();
    plan.Once = true;
    TIdleRules rules(plan);
    rules.UserIdle(5 * kMinute);
    EXPECT_EQ(Kinds(rules.ShowEnded(6 * kMinute)), std::vector<K>{K::Quit});
    rules.UserActive(7 * kMinute);
    EXPECT_EQ(Kinds(rules.UserIdle(12 * kMinute)), kNothing);
}

TEST(IdleRules, SimulatedActivityEndsTheShowAndWaitsAgain)
{
    TIdleRules rules(Plan());
    rules.UserIdle(5 * kMinute);
    rules.ShowStarted(5 * kMinute);
    EXPECT_EQ(Kinds(rules.SimulatedActivity(6 * kMinute)), std::vector<K>{K::EndShow});
    rules.ShowEnded(6 * kMinute);
    ASSERT_EQ(rules.NextDeadline(), 11 * kMinute);
    // Another report pushes the wait on; real input cancels it.
    rules.SimulatedActivity(8 * kMinute);
    ASSERT_EQ(rules.NextDeadline(), 13 * kMinute);
    EXPECT_EQ(Kinds(rules.TimeReached(13 * kMinute)), kStart);
    rules.ShowEnded(14 * kMinute);
    rules.SimulatedActivity(15 * kMinute);
    rules.UserActive(16 * kMinute);
    EXPECT_FALSE(rules.NextDeadline());
}
