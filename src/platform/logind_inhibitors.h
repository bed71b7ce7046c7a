#pragma once
// logind's inhibitor locks (org.freedesktop.login1 on the system bus): a
// program that took a "block" lock on "idle" (systemd-inhibit --what=idle, a
// video player on a desktop without a session manager of its own).

#include <QDBusConnection>

#include "platform/inhibitor_source.h"

namespace imagesaver::platform {

class LogindInhibitors : public InhibitorSource {
    Q_OBJECT
public:
    explicit LogindInhibitors(const QDBusConnection& systemBus, QObject* parent = nullptr);
    static bool Offered(const QDBusConnection& systemBus);
    QString Name() const override { return QStringLiteral("logind"); }

private slots:
    void PropertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated);
    void Refresh();

private:
    QDBusConnection Bus;
    quint64 Generation = 0;
};

}  // namespace imagesaver::platform
