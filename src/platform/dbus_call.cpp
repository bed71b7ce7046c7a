/*
 * Wraps asynchronous D-Bus calls: CallAsync hands the pending reply to a watcher owned by
 * `context`, and GetPropertyAsync builds a Properties.Get call on top of it and unwraps the
 * returned value.
 */
#include "platform/dbus_call.h"

#include <QDBusPendingCallWatcher>
#include <QDBusVariant>

namespace imagesaver::platform {

void CallAsync(const QDBusConnection& bus, const QDBusMessage& method, QObject* context,
               std::function<void(const QDBusMessage& reply)> done)
{
    // With `context` as parent the watcher is deleted along with it, and with `context` as the
    // receiver below the callback is dropped if the context goes first.
    auto* pending = new QDBusPendingCallWatcher(bus.asyncCall(method), context);
    QObject::connect(pending, &QDBusPendingCallWatcher::finished, context,
                     [done = std::move(done)](QDBusPendingCallWatcher* finished) {
                         // deleteLater, not delete, because the watcher is still emitting this
                         // signal; the reply is read before the deletion takes place.
                         finished->deleteLater();
                         done(finished->reply());
                     });
}

void GetPropertyAsync(const QDBusConnection& bus, const QString& service, const QString& path, const QString& interface,
                      const QString& property, QObject* context, std::function<void(const QVariant& value, bool ok)> done)
{
    QDBusMessage get = QDBusMessage::createMethodCall(service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get.setArguments({interface, property});
    CallAsync(bus, get, context, [done = std::move(done)](const QDBusMessage& reply) {
        // An error reply, or one with no arguments, reports failure with an invalid value.
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            done(QVariant(), false);
            return;
        }
        // Get answers with its value wrapped in a variant (signature v), hence the unwrapping.
        done(reply.arguments().front().value<QDBusVariant>().variant(), true);
    });
}

}  // namespace imagesaver::platform
