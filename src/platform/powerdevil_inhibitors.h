#pragma once
// KDE Plasma's power management (PowerDevil's PolicyAgent): the programs
// that asked it to leave the screen alone, also those that asked through
// org.freedesktop.ScreenSaver, which Plasma hands on to it.

#include <QDBusConnection>

#include "platform/inhibitor_source.h"

namespace imagesaver::platform {

class PowerDevilInhibitors : public InhibitorSource {
    Q_OBJECT
public:
    explicit PowerDevilInhibitors(const QDBusConnection& bus, QObject* parent = nullptr);
    static bool Offered(const QDBusConnection& bus);
    QString Name() const override { return QStringLiteral("PowerDevil"); }

private slots:
    void Refresh();

private:
    QDBusConnection Bus;
    quint64 Generation = 0;
};

}  // namespace imagesaver::platform
