/*
 * Tracks MPRIS media players on a bus and reports those playing a film, or any playing player when
 * AnyPlayer is set. Players are keyed by unique bus name: the constructor lists existing
 * well-known names and resolves their owners, NameOwnerChanged adds and removes them later, and
 * each tracked player has its Identity and Player properties fetched asynchronously. Every change
 * ends in Report, which emits Changed only when the sorted description differs from the last one,
 * and never before the initial listing is processed.
 */
#include "platform/mpris_players.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusVariant>

#include "platform/dbus_call.h"
#include "platform/mpris_video.h"

namespace imagesaver::platform {

namespace {

const QString kPrefix = QStringLiteral("org.mpris.MediaPlayer2.");
const QString kPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kRoot = QStringLiteral("org.mpris.MediaPlayer2");
const QString kPlayer = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kDBus = QStringLiteral("org.freedesktop.DBus");

// A dictionary as it comes in a reply or a signal: demarshalled already, or
// still a D-Bus argument.
QVariantMap Dictionary(const QVariant& value)
{
    // Depending on how the message was demarshalled, an a{sv} arrives either as a QDBusArgument or
    // as an already converted map.
    if (value.canConvert<QDBusArgument>())
        return qdbus_cast<QVariantMap>(value.value<QDBusArgument>());
    return value.toMap();
}

QVariant Plain(const QVariant& value)
{
    // Values inside an a{sv} may still be wrapped in a QDBusVariant; this unwraps one level.
    return value.canConvert<QDBusVariant>() ? value.value<QDBusVariant>().variant() : value;
}

}  // namespace

MprisPlayers::MprisPlayers(const QDBusConnection& bus, bool anyPlayer, QObject* parent)
    : InhibitorSource(parent), Bus(bus), AnyPlayer(anyPlayer)
{
    Bus.connect(kDBus, QStringLiteral("/org/freedesktop/DBus"), kDBus, QStringLiteral("NameOwnerChanged"), this,
                SLOT(NameOwnerChanged(QString, QString, QString)));
    // From any sender: the slot tells the players apart by the message's sender.
    Bus.connect(QString(), kPath, kProperties, QStringLiteral("PropertiesChanged"), this,
                SLOT(PlayerPropertiesChanged(QString, QVariantMap, QStringList)));
    const QDBusMessage list = QDBusMessage::createMethodCall(kDBus, QStringLiteral("/org/freedesktop/DBus"), kDBus,
                                                             QStringLiteral("ListNames"));
    CallAsync(Bus, list, this, [this](const QDBusMessage& reply) {
        for (const QString& name : reply.arguments().value(0).toStringList()) {
            if (!name.startsWith(kPrefix))
                continue;
            QDBusMessage owner = QDBusMessage::createMethodCall(kDBus, QStringLiteral("/org/freedesktop/DBus"), kDBus,
                                                                QStringLiteral("GetNameOwner"));
            owner.setArguments({name});
            CallAsync(Bus, owner, this, [this, name](const QDBusMessage& owned) {
                if (owned.type() == QDBusMessage::ReplyMessage)
                    Track(name, owned.arguments().value(0).toString());
            });
        }
        // The GetNameOwner calls are still pending here, so this first report may name nobody;
        // their replies report again once properties arrive.
        Started = true;
        Report();
    });
}

void MprisPlayers::NameOwnerChanged(const QString& name, const QString& oldOwner, const QString& newOwner)
{
    if (!name.startsWith(kPrefix))
        return;
    // A name that changes hands drops the old process's entry and starts a fresh one under the new
    // owner.
    if (!oldOwner.isEmpty())
        Players.remove(oldOwner);
    if (!newOwner.isEmpty())
        Track(name, newOwner);
    Report();
}

void MprisPlayers::Track(const QString& busName, const QString& owner)
{
    TPlayer& player = Players[owner];
    player.BusName = busName;
    GetPropertyAsync(Bus, owner, kPath, kRoot, QStringLiteral("Identity"), this,
                     [this, owner](const QVariant& value, bool ok) {
                         if (ok && Players.contains(owner)) {
                             Players[owner].Identity = value.toString();
                             Report();
                         }
                     });
    Refresh(owner);
}

void MprisPlayers::Refresh(const QString& owner)
{
    QDBusMessage all = QDBusMessage::createMethodCall(owner, kPath, kProperties, QStringLiteral("GetAll"));
    all.setArguments({kPlayer});
    CallAsync(Bus, all, this, [this, owner](const QDBusMessage& reply) {
        auto player = Players.find(owner);
        if (player == Players.end() || reply.type() != QDBusMessage::ReplyMessage)
            return;
        const QVariantMap properties = Dictionary(reply.arguments().value(0));
        // Status and URL are re-read in full on every change rather than taken from the signal's
        // changed map.
        player->Playing = Plain(properties.value(QStringLiteral("PlaybackStatus"))).toString() == QLatin1String("Playing");
        const QVariantMap metadata = Dictionary(Plain(properties.value(QStringLiteral("Metadata"))));
        player->Url = Plain(metadata.value(QStringLiteral("xesam:url"))).toString();
        Report();
    });
}

void MprisPlayers::PlayerPropertiesChanged(const QString& interface, const QVariantMap&, const QStringList&)
{
    if (interface != kPlayer || !calledFromDBus())
        return;
    // The signal comes from any sender, so the sender's unique name picks the player; unknown
    // senders are ignored.
    const QString owner = message().service();
    if (Players.contains(owner))
        Refresh(owner);
}

void MprisPlayers::Report()
{
    QStringList holders;
    for (const TPlayer& player : std::as_const(Players)) {
        if (!player.Playing)
            continue;
        const bool video = MprisPlaysVideo(player.BusName, player.Identity, player.Url);
        if (!video && !AnyPlayer)
            continue;
        // Without an Identity the bus name's suffix is shown: org.mpris.MediaPlayer2.vlc gives
        // vlc.
        const QString name = player.Identity.isEmpty() ? player.BusName.mid(kPrefix.size()) : player.Identity;
        holders << QStringLiteral("%1 playing %2").arg(name, video ? QStringLiteral("a film") : QStringLiteral("music"));
    }
    holders.sort();
    const QString holder = holders.join(QStringLiteral(", "));
    // The null initial Reported lets the first report through even when empty; afterwards Reported
    // is kept non-null, so an unchanged result, empty or not, is not emitted again.
    if (!Started || (holder == Reported && !Reported.isNull()))
        return;
    Reported = holder.isNull() ? QStringLiteral("") : holder;
    emit Changed(holder);
}

}  // namespace imagesaver::platform
