#pragma once
// One asynchronous method call on a bus, its answer handed to a callback on
// the caller's thread. The watcher never blocks on a desktop service: one
// that hangs must not stop the idle rules.

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>

#include <functional>
#include <tuple>

namespace imagesaver::platform {

// Calls `method` and runs `done` with the reply (an error message when the
// call failed) unless `context` is gone by then.
void CallAsync(const QDBusConnection& bus, const QDBusMessage& method, QObject* context,
               std::function<void(const QDBusMessage& reply)> done);

// The value of a property, through org.freedesktop.DBus.Properties.Get: the
// reply's first argument is unwrapped from its variant.
void GetPropertyAsync(const QDBusConnection& bus, const QString& service, const QString& path, const QString& interface,
                      const QString& property, QObject* context, std::function<void(const QVariant& value, bool ok)> done);

// Hands `each` the fields of every structure in a reply whose first
// argument is an array of structures of `Fields` (a(ss), a(ssssuu), ...);
// an error reply or an answer of another shape hands nothing.
template <typename... Fields, typename F>
void ForEachReplyStructure(const QDBusMessage& reply, F each)
{
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return;
    const QDBusArgument list = reply.arguments().front().value<QDBusArgument>();
    if (list.currentType() != QDBusArgument::ArrayType)
        return;
    list.beginArray();
    while (!list.atEnd()) {
        std::tuple<Fields...> fields;
        list.beginStructure();
        std::apply([&list](auto&... field) { ((list >> field), ...); }, fields);
        list.endStructure();
        std::apply(each, fields);
    }
    list.endArray();
}

}  // namespace imagesaver::platform
