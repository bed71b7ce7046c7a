#pragma once
// Starting the idle watcher at login through the desktop's XDG autostart
// ($XDG_CONFIG_HOME/autostart/imagesaver-idle.desktop), as the settings
// dialog's "Start after N minutes of inactivity" asks, and reaching a
// running watcher on the session bus to reload its settings or end it.

#include <QDBusConnection>
#include <QObject>
#include <QString>

namespace imagesaver::platform {

QString IdleAutostartPath();
bool IdleAutostartInstalled();
// Writes the entry that runs `program --idle`; false with `error` when the
// file cannot be written.
bool InstallIdleAutostart(const QString& program, QString* error = nullptr);
bool RemoveIdleAutostart(QString* error = nullptr);
// The desktop entry's text, for tests: `program` quoted by the entry's rules.
QByteArray IdleAutostartEntry(const QString& program);

// The watcher's own name on the session bus, with Reload() and Quit().
class IdleWatcherControl : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "invalid.imagesaver.IdleWatcher")
public:
    // Takes the name on `bus`; false when it cannot (the watcher runs without).
    bool Register(const QDBusConnection& bus);

public slots:
    Q_SCRIPTABLE void Reload() { emit ReloadAsked(); }
    Q_SCRIPTABLE void Quit() { emit QuitAsked(); }

signals:
    void ReloadAsked();
    void QuitAsked();
};

// Whether a watcher runs on `bus`; asking it to reload its settings or end.
bool IdleWatcherRuns(const QDBusConnection& bus);
void AskIdleWatcher(const QDBusConnection& bus, const QString& method);
// Starts `program --idle` apart from this process (it outlives it).
bool StartIdleWatcher(const QString& program);

}  // namespace imagesaver::platform
