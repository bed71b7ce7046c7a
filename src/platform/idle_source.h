#pragma once
// What the idle watcher asks of the session it runs in: tell me when the user
// has left the input alone for a while, and when they come back.
//
// Each desktop answers this its own way (Mutter's IdleMonitor on D-Bus, the
// Wayland idle-notify protocols, the X server's idle counter); every one of
// them is an IdleSource, so the watcher's rules never know which it has.
// Sources are event driven: none of them polls.

#include <QObject>
#include <QString>

#include <chrono>
#include <memory>

namespace imagesaver::platform {

class IdleSource : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  ~IdleSource() override = default;

  // A short name for the start-up line and the debug log ("Mutter IdleMonitor",
  // "ext-idle-notify-v1", "XSync IDLETIME", ...).
  virtual QString Name() const = 0;

  // Arms the source: Idle() follows once `timeout` has passed without user
  // input, then Active() on the next input. Calling it again re-arms with the
  // new timeout and forgets any idle period under way.
  virtual void Watch(std::chrono::milliseconds timeout) = 0;

  // Stops watching; no signal follows until the next Watch().
  virtual void Stop() = 0;

 signals:
  void Idle();
  void Active();
  // The session stopped answering (compositor gone, bus name lost). The
  // watcher decides whether to try another source or end.
  void Failed(const QString& why);
};

// What opening one desktop's idle source gives: the source, or (null) the
// reason this session does not offer it, in words for the debug log.
struct IdleSourceOpening {
  std::unique_ptr<IdleSource> source;
  QString whyNot;
};

}  // namespace imagesaver::platform
