/*
 * Holds the idle watcher's decisions with no timers of its own. Each event method updates the
 * flags and returns the actions the caller must carry out. NextDeadline tells the caller when to
 * call TimeReached again. Every start passes through TryStart, so the reasons a show is held off
 * are checked in one fixed order.
 */
#include "startup/idle_rules.h"

#include <algorithm>

namespace imagesaver::startup {

namespace {

QString Minutes(TMillis time)
{
    const double minutes = static_cast<double>(time.count()) / 60000.0;
    // Formatting with 'g' and 3 significant digits: 90000 ms gives "1.5 min" and 300000 ms gives
    // "5 min".
    return QStringLiteral("%1 min").arg(minutes, 0, 'g', 3);
}

std::optional<TMillis> Earliest(std::optional<TMillis> a, std::optional<TMillis> b)
{
    // An empty side means no deadline, so the other one wins; if both are empty, so is the result.
    if (!a)
        return b;
    if (!b)
        return a;
    return std::min(*a, *b);
}

}  // namespace

TIdleRules::TIdleRules(TIdlePlan plan) : Plan(std::move(plan)) {}

QString TIdleRules::HeldBy() const
{
    QStringList holders;
    for (auto it = Holders.cbegin(); it != Holders.cend(); ++it)
        holders << QStringLiteral("%1: %2").arg(it.key(), it.value());
    return holders.join(QStringLiteral("; "));
}

TIdleActions TIdleRules::TryStart(TMillis now, const QString& trigger)
{
    // Outside an idle period, once this period has had its show, or after the single show of a
    // once-only plan has ended, nothing happens and nothing is noted.
    if (!Idle || StartedThisPeriod || QuitDone)
        return {};
    if (ShowState != TShow::None) {
        StartedThisPeriod = true;  // the running show is this idle period's show
        return {{TIdleActionKind::Note, QStringLiteral("%1; the show already runs").arg(trigger)}};
    }
    if (Locked)
        return {{TIdleActionKind::Note, QStringLiteral("%1; held off: the screen is locked").arg(trigger)}};
    // QuietUntil comes from SimulatedActivity; once it passes, TimeReached tries the start again.
    if (QuietUntil && now < *QuietUntil)
        return {{TIdleActionKind::Note, QStringLiteral("%1; held off: a program reported user activity").arg(trigger)}};
    if (!Holders.isEmpty())
        return {{TIdleActionKind::Note, QStringLiteral("%1; held off by %2").arg(trigger, HeldBy())}};
    // Where the desktop would already lock, a show that starts now would
    // only flash up before the lock screen.
    if (Plan.HoldDesktopAwake && Plan.DesktopLockAfterIdle && IdleSince && *IdleSince + *Plan.DesktopLockAfterIdle <= now)
        return {{TIdleActionKind::Note, QStringLiteral("%1; held off: the desktop locks now").arg(trigger)}};

    // A start that is held off leaves StartedThisPeriod false, so a later inhibitor release or
    // deadline can still start the show. ShowState stays Starting until ShowStarted is called.
    ShowState = TShow::Starting;
    StartedThisPeriod = true;
    ShowSince = now;
    EndAsked = false;
    TIdleActions actions{{TIdleActionKind::StartShow, trigger}};
    if (Plan.HoldDesktopAwake) {
        DesktopHeld = true;
        actions.push_back({TIdleActionKind::HoldDesktopAwake, QStringLiteral("the desktop's screen saver would cover the show")});
    }
    return actions;
}

TIdleActions TIdleRules::UserIdle(TMillis now, bool anotherShow)
{
    Idle = true;
    // The idle notice comes StartAfter after the last input, so the period is dated back. With
    // StartAfter at 10 min and the notice at 60 min, IdleSince is 50 min, and a desktop lock after
    // 15 min of idle falls at 65 min.
    IdleSince = now - Plan.StartAfter;
    const QString trigger = QStringLiteral("idle for %1").arg(Minutes(Plan.StartAfter));
    if (anotherShow && ShowState == TShow::None) {
        // Seen as our own show: nothing starts until input ends it.
        StartedThisPeriod = true;
        return {{TIdleActionKind::Note, QStringLiteral("%1; Image Saver already runs (a show or its settings)").arg(trigger)}};
    }
    return TryStart(now, trigger);
}

TIdleActions TIdleRules::UserActive(TMillis)
{
    // Clearing StartedThisPeriod and QuietUntil lets the next idle notice start a show. A show
    // that is still running is not ended here.
    const bool wasIdle = Idle;
    Idle = false;
    IdleSince.reset();
    StartedThisPeriod = false;
    QuietUntil.reset();
    if (!wasIdle)
        return {};
    return {{TIdleActionKind::Note, QStringLiteral("input: waiting for the next idle period")}};
}

TIdleActions TIdleRules::InhibitorChanged(const QString& source, const QString& holder, TMillis now)
{
    // An empty holder means the source let go, and an unknown source reads as empty, so a release
    // from a source never recorded does nothing.
    const QString before = Holders.value(source);
    if (holder == before)
        return {};
    if (!holder.isEmpty()) {
        Holders.insert(source, holder);
        return {{TIdleActionKind::Note, QStringLiteral("%1: %2 holds the session awake").arg(source, holder)}};
    }
    Holders.remove(source);
    TIdleActions actions{{TIdleActionKind::Note, QStringLiteral("%1: %2 let go").arg(source, before)}};
    // Only the release of the last holder retries the start.
    if (Holders.isEmpty()) {
        const TIdleActions started = TryStart(now, QStringLiteral("idle, and nothing holds the session awake any more"));
        actions.insert(actions.end(), started.begin(), started.end());
    }
    return actions;
}

TIdleActions TIdleRules::LockChanged(bool active, TMillis)
{
    if (active == Locked)
        return {};
    Locked = active;
    if (!active)
        return {{TIdleActionKind::Note, QStringLiteral("the screen is unlocked")}};
    // If no show runs, or its end was already asked for, the lock is only noted and no second
    // EndShow is sent.
    if (ShowState == TShow::None || EndAsked)
        return {{TIdleActionKind::Note, QStringLiteral("the screen locked")}};
    // The user unlocks onto their desktop, not onto the show.
    EndAsked = true;
    return {{TIdleActionKind::EndShow, QStringLiteral("the screen locked")}};
}

TIdleActions TIdleRules::ShowStarted(TMillis)
{
    if (ShowState == TShow::Starting)
        ShowState = TShow::Running;
    return {};
}

void TIdleRules::EndedShow()
{
    ShowState = TShow::None;
    ShowSince.reset();
    EndAsked = false;
}

TIdleActions TIdleRules::ShowEnded(TMillis)
{
    // A repeated end report, or one with no show, yields no actions, so ReleaseDesktop and Quit
    // are not repeated.
    if (ShowState == TShow::None)
        return {};
    EndedShow();
    TIdleActions actions{{TIdleActionKind::Note, QStringLiteral("the show ended")}};
    if (DesktopHeld) {
        DesktopHeld = false;
        actions.push_back({TIdleActionKind::ReleaseDesktop, QStringLiteral("the show ended")});
    }
    if (Plan.Once && !QuitDone) {
        QuitDone = true;
        actions.push_back({TIdleActionKind::Quit, QStringLiteral("one show was asked for")});
    }
    return actions;
}

TIdleActions TIdleRules::SimulatedActivity(TMillis now)
{
    // This restarts the idle clock and holds off any start for a full StartAfter: at 40 min with
    // StartAfter at 10 min, QuietUntil is 50 min. Idle is left as it was, so TimeReached can start
    // a show then without a new idle notice.
    IdleSince = now;
    QuietUntil = now + Plan.StartAfter;
    StartedThisPeriod = false;
    if (ShowState == TShow::None || EndAsked)
        return {{TIdleActionKind::Note, QStringLiteral("a program reported user activity")}};
    EndAsked = true;
    return {{TIdleActionKind::EndShow, QStringLiteral("a program reported user activity")}};
}

std::optional<TMillis> TIdleRules::LockDeadline() const
{
    // There is no lock after input, while an end is pending, or when the show has no start time.
    // When both limits exist, the earlier one wins.
    if (!Idle || ShowState == TShow::None || EndAsked || !ShowSince)
        return std::nullopt;
    std::optional<TMillis> deadline;
    if (Plan.LockAfterShow)
        deadline = *ShowSince + *Plan.LockAfterShow;
    // Holding the desktop awake stops its own lock timer: lock no later than
    // it would have.
    if (Plan.HoldDesktopAwake && Plan.DesktopLockAfterIdle && IdleSince)
        deadline = Earliest(deadline, *IdleSince + *Plan.DesktopLockAfterIdle);
    return deadline;
}

std::optional<TMillis> TIdleRules::ReleaseDeadline() const
{
    if (!DesktopHeld || !Plan.DesktopBlankAfter || !ShowSince)
        return std::nullopt;
    return *ShowSince + *Plan.DesktopBlankAfter;
}

std::optional<TMillis> TIdleRules::NextDeadline() const
{
    return Earliest(Earliest(QuietUntil, LockDeadline()), ReleaseDeadline());
}

TIdleActions TIdleRules::TimeReached(TMillis now)
{
    TIdleActions actions;
    // actions is still empty at this point, so assigning to it loses nothing.
    if (QuietUntil && now >= *QuietUntil) {
        QuietUntil.reset();
        actions = TryStart(now, QStringLiteral("idle for %1 since a program reported activity").arg(Minutes(Plan.StartAfter)));
    }
    // The reason names the user's own limit if it has passed, and otherwise the desktop's. Lock is
    // listed before EndShow.
    if (const std::optional<TMillis> lock = LockDeadline(); lock && now >= *lock) {
        EndAsked = true;
        const bool users = Plan.LockAfterShow && ShowSince && now >= *ShowSince + *Plan.LockAfterShow;
        const QString why = users ? QStringLiteral("the show has run %1").arg(Minutes(*Plan.LockAfterShow))
                                  : QStringLiteral("the desktop's own settings lock the screen now");
        actions.push_back({TIdleActionKind::Lock, why});
        actions.push_back({TIdleActionKind::EndShow, QStringLiteral("the screen locks")});
    }
    if (const std::optional<TMillis> release = ReleaseDeadline(); release && now >= *release) {
        // The desktop blanks (and its power settings apply) as it would
        // have; its screen saver becoming active then ends the show.
        DesktopHeld = false;
        actions.push_back({TIdleActionKind::ReleaseDesktop, QStringLiteral("the show has run as long as the desktop's blank delay")});
    }
    return actions;
}

}  // namespace imagesaver::startup
