#pragma once
// The idle watcher's decisions, apart from any bus, display or process: when
// the user has left the input alone, start the show unless something asks the
// session to stay awake, the screen is locked or a show already runs; end the
// show when the lock takes over; ask the desktop to lock when the show has run
// long enough. The watcher feeds in what its sources report and carries out
// the actions that come back, so every rule is tested on plain values.

#include <QMap>
#include <QStringList>
#include <QString>

#include <chrono>
#include <optional>
#include <vector>

namespace imagesaver::startup {

// Times on one monotonic clock, from any origin.
using TMillis = std::chrono::milliseconds;

struct TIdlePlan {
    TMillis StartAfter{5 * 60 * 1000};     // input left alone this long starts the show
    std::optional<TMillis> LockAfterShow;  // the user's "lock the screen after the show has run M minutes"
    // The desktop's own screen saver, where the watcher keeps it away while
    // the show runs (GNOME: an idle inhibitor, else its fade covers the show):
    bool HoldDesktopAwake = false;
    std::optional<TMillis> DesktopLockAfterIdle;  // idle time after which it would have locked
    std::optional<TMillis> DesktopBlankAfter;     // its blank delay: the show runs this long, then the desktop blanks
    bool Once = false;                            // end the watcher after the first show
};

enum class TIdleActionKind {
    StartShow,
    EndShow,
    Lock,              // ask the desktop's own locker to lock
    HoldDesktopAwake,  // take the desktop idle inhibitor of our own
    ReleaseDesktop,    // give it back
    Quit,              // --once: the one show is over
    Note,              // a decision that changes nothing, for the debug log
};

struct TIdleAction {
    TIdleActionKind Kind;
    QString Why;
    bool operator==(const TIdleAction&) const = default;
};
using TIdleActions = std::vector<TIdleAction>;

class TIdleRules {
public:
    explicit TIdleRules(TIdlePlan plan);
    // New settings; what is under way (an idle period, a show) goes on.
    void SetPlan(TIdlePlan plan) { Plan = std::move(plan); }
    const TIdlePlan& CurrentPlan() const { return Plan; }

    // The idle source: StartAfter has passed without input. `anotherShow`:
    // an Image Saver window of this user already runs (a show started by
    // hand, or its settings dialog), which a show of ours would only meet.
    TIdleActions UserIdle(TMillis now, bool anotherShow = false);
    TIdleActions UserActive(TMillis now);
    // An inhibitor source names who holds the session awake now, or an empty
    // `holder` when nobody does any more.
    TIdleActions InhibitorChanged(const QString& source, const QString& holder, TMillis now);
    TIdleActions LockChanged(bool active, TMillis now);
    // Our show's process: running at last, or gone (ended, crashed, refused
    // to start).
    TIdleActions ShowStarted(TMillis now);
    TIdleActions ShowEnded(TMillis now);
    // A program asked for the session to count as used (a video player's
    // SimulateUserActivity): the show ends and the wait begins again.
    TIdleActions SimulatedActivity(TMillis now);
    // The clock reached NextDeadline().
    TIdleActions TimeReached(TMillis now);
    std::optional<TMillis> NextDeadline() const;

    bool ShowRunning() const { return ShowState != TShow::None; }
    // Who holds the session awake ("" when nobody), as "source: holder".
    QString HeldBy() const;

private:
    enum class TShow { None, Starting, Running };
    TIdleActions TryStart(TMillis now, const QString& trigger);
    void EndedShow();
    std::optional<TMillis> LockDeadline() const;
    std::optional<TMillis> ReleaseDeadline() const;

    TIdlePlan Plan;
    QMap<QString, QString> Holders;  // inhibitor source -> who holds it
    bool Idle = false;
    std::optional<TMillis> IdleSince;  // when the input was last touched, as the idle source tells
    bool Locked = false;
    bool StartedThisPeriod = false;  // one show per idle period: its end re-arms only with input
    TShow ShowState = TShow::None;
    std::optional<TMillis> ShowSince;
    bool EndAsked = false;  // the show's end is asked for (lock, activity): no more lock deadline
    bool DesktopHeld = false;
    std::optional<TMillis> QuietUntil;  // after simulated activity, no show before this
    bool QuitDone = false;
};

}  // namespace imagesaver::startup
