#pragma once
// The media players of the session (MPRIS: org.mpris.MediaPlayer2.* on the
// session bus): one that plays a film holds the saver off, and with
// "not while music plays" any player that plays.

#include <QDBusConnection>
#include <QDBusContext>
#include <QMap>
#include <QVariantMap>

#include "platform/inhibitor_source.h"

namespace imagesaver::platform {

class MprisPlayers : public InhibitorSource, protected QDBusContext {
    Q_OBJECT
public:
    // `anyPlayer`: music holds the saver off too.
    MprisPlayers(const QDBusConnection& bus, bool anyPlayer, QObject* parent = nullptr);
    QString Name() const override { return QStringLiteral("MPRIS"); }
    void SetAnyPlayer(bool anyPlayer)
    {
        AnyPlayer = anyPlayer;
        Report();
    }

private slots:
    void NameOwnerChanged(const QString& name, const QString& oldOwner, const QString& newOwner);
    void PlayerPropertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated);

private:
    struct TPlayer {
        QString BusName;  // org.mpris.MediaPlayer2.NAME
        QString Identity;
        bool Playing = false;
        QString Url;
    };
    void Track(const QString& busName, const QString& owner);
    void Refresh(const QString& owner);
    void Report();

    QDBusConnection Bus;
    bool AnyPlayer;
    QMap<QString, TPlayer> Players;  // by the player's unique bus name
    QString Reported;
    bool Started = false;  // the first report goes out even when nobody plays
};

}  // namespace imagesaver::platform
