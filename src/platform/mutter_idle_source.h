#pragma once
// GNOME's idle notification: Mutter's org.gnome.Mutter.IdleMonitor on the
// session bus. An idle watch (AddIdleWatch) fires each time the input has
// been left alone for the interval; a user-active watch (AddUserActiveWatch)
// fires once, on the next input, and is added again after every idle report.
// Mutter counts input only, so a show on screen is no activity.

#include <QDBusConnection>

#include <vector>

#include "platform/idle_source.h"

class QDBusServiceWatcher;

namespace imagesaver::platform {

class MutterIdleSource : public IdleSource {
    Q_OBJECT
public:
    explicit MutterIdleSource(const QDBusConnection& bus, QObject* parent = nullptr);
    ~MutterIdleSource() override;

    // Whether the session's bus has Mutter's idle monitor now.
    static bool Offered(const QDBusConnection& bus);

    QString Name() const override { return QStringLiteral("Mutter IdleMonitor"); }
    void Watch(std::chrono::milliseconds timeout) override;
    void Stop() override;

private slots:
    void OnWatchFired(uint id);
    void OnMonitorGone();

private:
    // Calls `method` and hands its watch id to `store` unless Stop() or a
    // new Watch() came meanwhile, in which case the watch is removed again.
    void AddWatch(const QString& method, const QVariantList& arguments, uint* store);
    void RemoveWatch(uint id);
    // Qt may deliver a WatchFired signal before the reply that named its
    // watch, although Mutter sent the reply first: a firing of a watch not
    // known yet is kept while an add is pending and taken up with its reply.
    void TakeUpEarlyFiring(uint id);

    QDBusConnection Bus;
    QDBusServiceWatcher* Gone;
    quint64 Generation = 0;  // counts Watch()/Stop() calls, so late replies are recognised
    uint IdleWatch = 0;
    uint ActiveWatch = 0;
    bool Watching = false;
    int PendingAdds = 0;
    std::vector<uint> EarlyFirings;
};

}  // namespace imagesaver::platform
