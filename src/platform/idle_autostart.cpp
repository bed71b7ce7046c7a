/*
 * Writes and removes an XDG autostart entry that runs the program with --idle, and reaches a
 * running watcher on the session bus. The watcher exports IdleWatcherControl's scriptable slots
 * under a fixed object path and service name. Others check that the name is registered and send it
 * Reload or Quit without waiting.
 */
#include "platform/idle_autostart.h"
#include "platform/xdg_folders.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include "platform/whole_file_write.h"

namespace imagesaver::platform {

namespace {

// This one string serves as both the bus service name and the interface name, matching the
// Q_CLASSINFO on IdleWatcherControl.
const QString kName = QStringLiteral("invalid.imagesaver.IdleWatcher");
const QString kPath = QStringLiteral("/invalid/imagesaver/IdleWatcher");

// One argument of an Exec line: quoted when it needs it, with the
// characters the entry's rules reserve inside quotes escaped, then escaped
// again as a string value of the desktop entry file, and "%" doubled.
QString ExecWord(const QString& word)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    // An empty word is quoted so that it stays one empty argument.
    bool quote = word.isEmpty();
    for (const QChar c : word)
        quote = quote || reserved.contains(c);
    QString text;
    for (const QChar c : word) {
        // Inside the quotes only these four characters are escaped, and a word with no reserved
        // character is left bare.
        if (quote && (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\')))
            text += QLatin1Char('\\');
        text += c;
    }
    if (quote)
        text = QLatin1Char('"') + text + QLatin1Char('"');
    // This second pass doubles every backslash, including those added above. For example, a"b
    // becomes "a\"b" in quotes, then "a\\"b" once the backslashes are doubled.
    text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    // A percent sign starts a field code in Exec, so a literal one is written doubled.
    text.replace(QLatin1Char('%'), QStringLiteral("%%"));
    return text;
}

}  // namespace

QString IdleAutostartPath()
{
    return XdgBaseFolder("XDG_CONFIG_HOME", "/.config") + QStringLiteral("/autostart/imagesaver-idle.desktop");
}

bool IdleAutostartInstalled()
{
    return QFileInfo::exists(IdleAutostartPath());
}

QByteArray IdleAutostartEntry(const QString& program)
{
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Image Saver idle watcher\n"
                          "Comment=Starts the Image Saver slide show when the session is idle\n"
                          "Exec=%1 --idle\n"
                          "Icon=preferences-desktop-screensaver\n"
                          "Terminal=false\n"
                          "NoDisplay=true\n"
                          "X-GNOME-Autostart-enabled=true\n")
        .arg(ExecWord(program))
        .toUtf8();
}

bool InstallIdleAutostart(const QString& program, QString* error)
{
    const QString path = IdleAutostartPath();
    if (!QDir().mkpath(QFileInfo(path).path())) {
        if (error)
            *error = QStringLiteral("cannot make %1").arg(QFileInfo(path).path());
        return false;
    }
    return ReplaceFileWhole(path, IdleAutostartEntry(program), error);
}

bool RemoveIdleAutostart(QString* error)
{
    QFile entry(IdleAutostartPath());
    if (!entry.exists() || entry.remove())
        return true;
    if (error)
        *error = entry.errorString();
    return false;
}

bool IdleWatcherControl::Register(const QDBusConnection& bus)
{
    QDBusConnection connection(bus);
    // The object is exported before the name is taken, and a failed export skips taking the name.
    return connection.registerObject(kPath, this, QDBusConnection::ExportScriptableSlots)
           && connection.registerService(kName);
}

bool IdleWatcherRuns(const QDBusConnection& bus)
{
    return bus.isConnected() && bus.interface()->isServiceRegistered(kName).value();
}

void AskIdleWatcher(const QDBusConnection& bus, const QString& method)
{
    // NoBlock sends the call without waiting for any reply.
    bus.call(QDBusMessage::createMethodCall(kName, kPath, kName, method), QDBus::NoBlock);
}

bool StartIdleWatcher(const QString& program)
{
    return QProcess::startDetached(program, {QStringLiteral("--idle")});
}

}  // namespace imagesaver::platform
