/*
 * Carries out the idle rules against the real session: every report from the idle, inhibitor,
 * lock, X11 and screen-saver services becomes a call on TIdleRules with Now(), and Apply performs
 * the actions that come back. After each batch, Apply re-arms one single-shot timer for the rules'
 * next deadline, so time-based decisions also come back through the rules. The show is one child
 * QProcess whose start, end or failure to start is reported to the rules in turn. Nothing is
 * watched until Start() connects the sources.
 */
#include "startup/idle_watcher.h"

#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <limits>

#include "platform/debug_log.h"
#include "platform/instance_lock.h"

namespace imagesaver::startup {

namespace {

// The inhibitor source name under which the active X11 full-screen window is reported to the
// rules; an empty holder under this name clears it.
const QString kFullscreen = QStringLiteral("full-screen window");
// How long a show gets after SIGTERM before it is killed, both from the kill timer and in the
// destructor's blocking wait.
constexpr int kShowEndGraceMs = 5000;

}  // namespace

TIdleWatcher::TIdleWatcher(const TIdlePlan& plan, TShowCommand show, platform::TSessionServices& services, QObject* parent)
    : QObject(parent), Rules(plan), Show(std::move(show)), Services(services), StartAfter(plan.StartAfter)
{
    // Now() counts milliseconds from here; the rules compare only these values, so the origin does
    // not matter.
    Clock.start();
    Deadline.setSingleShot(true);
    connect(&Deadline, &QTimer::timeout, this, [this] { Apply(Rules.TimeReached(Now())); });
    KillTimer.setSingleShot(true);
    // Fires only when ShowGone has not stopped it in time; the kill then leads to finished and so
    // to ShowGone.
    connect(&KillTimer, &QTimer::timeout, this, [this] {
        if (ShowProcess != nullptr) {
            platform::DebugLog("idle", QStringLiteral("the show did not end on SIGTERM; killing it"));
            ShowProcess->kill();
        }
    });
}

TIdleWatcher::~TIdleWatcher()
{
    if (ShowProcess != nullptr) {
        // Without this, finished could reach ShowGone and the rules while the watcher is being
        // destroyed.
        ShowProcess->disconnect(this);
        ShowProcess->terminate();
        // Blocks for up to the grace time; a show still running after it is killed.
        if (!ShowProcess->waitForFinished(kShowEndGraceMs))
            ShowProcess->kill();
    }
}

void TIdleWatcher::Start()
{
    platform::IdleSource* idle = Services.Idle.get();
    connect(idle, &platform::IdleSource::Idle, this, &TIdleWatcher::UserIdle);
    connect(idle, &platform::IdleSource::Active, this, &TIdleWatcher::UserActive);
    connect(idle, &platform::IdleSource::Failed, this, [this](const QString& why) {
        std::fprintf(stderr, "imagesaver: the idle notification failed: %s\n", why.toLocal8Bit().constData());
        emit Finished(1);
    });
    for (const std::unique_ptr<platform::InhibitorSource>& source : Services.Inhibitors) {
        platform::InhibitorSource* inhibitor = source.get();
        connect(inhibitor, &platform::InhibitorSource::Changed, this, [this, inhibitor](const QString& holder) {
            Apply(Rules.InhibitorChanged(inhibitor->Name(), holder, Now()));
            // An idle report held back because a source was still busy is decided again now;
            // UserIdle returns early again while any source stays busy.
            if (IdleUndecided)
                UserIdle();
        });
    }
    if (Services.Served != nullptr)
        connect(Services.Served, &platform::ScreenSaverService::UserActivitySimulated, this,
                [this] { Apply(Rules.SimulatedActivity(Now())); });
    if (Services.Lock) {
        connect(Services.Lock.get(), &platform::SessionLock::ActiveChanged, this,
                [this](bool active) { Apply(Rules.LockChanged(active, Now())); });
    }
    if (Services.X11) {
        // While the show runs, the full-screen window is the show's own.
        connect(Services.X11.get(), &platform::X11SessionProbe::FullscreenChanged, this, [this](const QString& window) {
            // This covers Starting too, so the show's own window never counts as a reason to stay
            // awake.
            if (!Rules.ShowRunning())
                Apply(Rules.InhibitorChanged(kFullscreen, window, Now()));
        });
    }
    // Watching begins only after every signal is connected, so no early report goes unheard.
    idle->Watch(StartAfter);
}

void TIdleWatcher::SetPlan(const TIdlePlan& plan)
{
    // Only a new idle delay restarts the idle period; other changes, such as the lock delay, take
    // effect through Apply below, which recomputes the deadline.
    const bool rearm = plan.StartAfter != StartAfter;
    Rules.SetPlan(plan);
    StartAfter = plan.StartAfter;
    if (rearm) {
        // The source forgets the idle period under way; so do the rules.
        Apply(Rules.UserActive(Now()));
        Services.Idle->Watch(StartAfter);
    }
    // An empty batch only re-arms the deadline timer from the new plan.
    Apply({});
}

void TIdleWatcher::UserIdle()
{
    IdleUndecided = false;
    for (const std::unique_ptr<platform::InhibitorSource>& source : Services.Inhibitors) {
        // Deciding while a source is still asking could start a show that the answer would forbid;
        // the answer's Changed signal resumes the decision.
        if (source->Busy()) {
            IdleUndecided = true;
            platform::DebugLog("idle", QStringLiteral("idle; waiting for %1's answer").arg(source->Name()));
            return;
        }
    }
    // Run first, so the rules know about a full-screen window before they decide on idle.
    CheckFullscreen();
    // A show started by hand, or the settings dialog, holds the program's
    // single-instance lock: a show of ours would end at once beside it.
    Apply(Rules.UserIdle(Now(), platform::InstanceLockHolder().has_value()));
}

void TIdleWatcher::UserActive()
{
    IdleUndecided = false;
    // Input ends the following of full-screen changes.
    if (Services.X11)
        Services.X11->WatchFullscreen(false);
    if (Services.Lock)
        Services.Lock->InputSeen();
    Apply(Rules.UserActive(Now()));
    // Asked again at the next idle period.
    Apply(Rules.InhibitorChanged(kFullscreen, QString(), Now()));
}

// On X11, the active window is asked at the moment the watcher decides, and
// followed through the server's events while the user stays away (a film
// that leaves full screen lets the show start); input ends the following.
void TIdleWatcher::CheckFullscreen()
{
    if (!Services.X11 || !Services.X11->Connected())
        return;
    Services.X11->WatchFullscreen(true);
    Apply(Rules.InhibitorChanged(kFullscreen, Services.X11->FullscreenActiveWindow(), Now()));
}

void TIdleWatcher::Apply(const TIdleActions& actions)
{
    for (const TIdleAction& action : actions) {
        switch (action.Kind) {
        case TIdleActionKind::Note:
            platform::DebugLog("idle", action.Why);
            break;
        case TIdleActionKind::StartShow:
            platform::DebugLog("idle", QStringLiteral("start the show: %1").arg(action.Why));
            StartShow();
            break;
        case TIdleActionKind::EndShow:
            platform::DebugLog("idle", QStringLiteral("end the show: %1").arg(action.Why));
            EndShow();
            break;
        case TIdleActionKind::Lock:
            platform::DebugLog("idle", QStringLiteral("lock the screen: %1").arg(action.Why));
            if (Services.Lock)
                Services.Lock->RequestLock();
            break;
        case TIdleActionKind::HoldDesktopAwake:
            platform::DebugLog("idle", QStringLiteral("hold the desktop awake: %1").arg(action.Why));
            if (Services.Hold)
                Services.Hold->Hold(QStringLiteral("Image Saver's show is running"));
            break;
        case TIdleActionKind::ReleaseDesktop:
            platform::DebugLog("idle", QStringLiteral("let the desktop go idle: %1").arg(action.Why));
            if (Services.Hold)
                Services.Hold->Release();
            break;
        case TIdleActionKind::Quit:
            platform::DebugLog("idle", QStringLiteral("the watcher ends: %1").arg(action.Why));
            emit Finished(0);
            break;
        }
    }
    if (const std::optional<TMillis> next = Rules.NextDeadline()) {
        // The rules give an absolute time, and QTimer takes an int delay. For example, a deadline
        // at 300000 with Now() at 299000 waits 1000 ms; a deadline already past gives 0 and fires
        // on the next turn of the event loop.
        Deadline.start(int(std::clamp<qint64>((*next - Now()).count(), 0, std::numeric_limits<int>::max())));
    } else {
        Deadline.stop();
    }
}

void TIdleWatcher::StartShow()
{
    // At most one show process exists at a time.
    if (ShowProcess != nullptr)
        return;
    ShowProcess = new QProcess(this);
    ShowProcess->setProgram(Show.Program);
    ShowProcess->setArguments(Show.Arguments);
    ShowProcess->setProcessChannelMode(QProcess::ForwardedChannels);
    ShowProcess->setStandardInputFile(QProcess::nullDevice());
    connect(ShowProcess, &QProcess::started, this, [this] {
        if (Services.Served != nullptr)
            Services.Served->SetActive(true);
        Apply(Rules.ShowStarted(Now()));
    });
    connect(ShowProcess, &QProcess::finished, this, [this](int code, QProcess::ExitStatus status) {
        platform::DebugLog("idle", status == QProcess::NormalExit ? QStringLiteral("the show ended (exit status %1)").arg(code)
                                                                  : QStringLiteral("the show crashed"));
        ShowGone();
    });
    connect(ShowProcess, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        // Other errors are left to the finished signal. Qt emits no finished signal when the
        // process fails to start, so that case ends the show here.
        if (error != QProcess::FailedToStart)
            return;
        platform::DebugLog("idle", QStringLiteral("the show could not be started: %1").arg(ShowProcess->errorString()));
        ShowGone();
    });
    ShowProcess->start();
}

void TIdleWatcher::EndShow()
{
    if (ShowProcess == nullptr || ShowProcess->state() == QProcess::NotRunning)
        return;
    // The show ends cleanly on SIGTERM: music stopped, temporary files gone.
    ShowProcess->terminate();
    // The show ends only when finished arrives; this timer kills it if SIGTERM is ignored.
    KillTimer.start(kShowEndGraceMs);
}

void TIdleWatcher::ShowGone()
{
    KillTimer.stop();
    if (ShowProcess != nullptr) {
        // ShowGone runs inside the process's own signal, so the object is deleted later; clearing
        // the pointer lets StartShow create a new process.
        ShowProcess->deleteLater();
        ShowProcess = nullptr;
    }
    if (Services.Served != nullptr)
        Services.Served->SetActive(false);
    Apply(Rules.ShowEnded(Now()));
    // The show's own full-screen window was passed over while it ran.
    if (Services.X11 && Services.X11->WatchingFullscreen())
        Apply(Rules.InhibitorChanged(kFullscreen, Services.X11->FullscreenActiveWindow(), Now()));
}

}  // namespace imagesaver::startup
