#pragma once
// The idle watcher at work: what the session reports goes into the idle
// rules, and their actions are carried out: the show started as a child
// process and ended with SIGTERM, the desktop asked to lock, GNOME held
// awake while the show runs. Every decision goes to the debug log.

#include <QElapsedTimer>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include "platform/session_services.h"
#include "startup/idle_rules.h"

class QProcess;

namespace imagesaver::startup {

// The program and arguments that run the show ("imagesaver --saver X /s").
struct TShowCommand {
    QString Program;
    QStringList Arguments;
};

class TIdleWatcher : public QObject {
    Q_OBJECT
public:
    // `services` must outlive the watcher.
    TIdleWatcher(const TIdlePlan& plan, TShowCommand show, platform::TSessionServices& services, QObject* parent = nullptr);
    ~TIdleWatcher() override;

    void Start();
    // The user changed the settings: the next decisions follow them.
    void SetPlan(const TIdlePlan& plan);

signals:
    // The watcher is done: 0 after the one show of --once, 1 when the idle
    // source failed.
    void Finished(int exitCode);

private:
    TMillis Now() const { return TMillis(Clock.elapsed()); }
    void Apply(const TIdleActions& actions);
    void UserIdle();
    void UserActive();
    void CheckFullscreen();
    void StartShow();
    void EndShow();
    void ShowGone();

    TIdleRules Rules;
    TShowCommand Show;
    platform::TSessionServices& Services;
    QElapsedTimer Clock;
    TMillis StartAfter;
    QTimer Deadline;        // the rules' next deadline
    QTimer KillTimer;       // a show that ignores SIGTERM
    QProcess* ShowProcess = nullptr;
    bool IdleUndecided = false;  // idle came while an inhibitor source was still asking
};

}  // namespace imagesaver::startup
