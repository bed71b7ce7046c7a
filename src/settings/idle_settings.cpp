/*
 * Reads and writes the idle-watcher settings in an INI file kept in the same folder as the user
 * store. Each value is read as an integer: minutes are clamped to 1..720 and any nonzero flag is
 * true, while absent or unparsable values keep the struct's defaults. Writing first loads the
 * existing document so that its other lines survive, then sets the four keys and replaces the
 * whole file.
 */
#include "settings/idle_settings.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

#include "platform/ini_document.h"
#include "platform/user_store.h"
#include "platform/whole_file_write.h"

namespace imagesaver::settings {

namespace {

const QString kSection = QStringLiteral("Idle");
constexpr int kMaxMinutes = 720;

int Minutes(const platform::TIniDocument& file, const QString& key, int fallback)
{
    bool ok = false;
    const int value = file.Value(kSection, key).value_or(QString()).toInt(&ok);
    // An absent key reads as empty text, which fails toInt and takes the fallback; "0" gives 1 and
    // "9999" gives 720.
    return ok ? std::clamp(value, 1, kMaxMinutes) : fallback;
}

bool Flag(const platform::TIniDocument& file, const QString& key, bool fallback)
{
    bool ok = false;
    const int value = file.Value(kSection, key).value_or(QString()).toInt(&ok);
    // Any nonzero integer is true, "2" included; text such as "yes" fails to parse and keeps the
    // fallback.
    return ok ? value != 0 : fallback;
}

}  // namespace

QString IdleSettingsPath()
{
    // Placed in the folder of UserStorePath, whatever that file's own name is.
    return QFileInfo(platform::UserStorePath()).path() + QStringLiteral("/idle.ini");
}

TIdleSettings ReadIdleSettings(const QString& path)
{
    TIdleSettings settings;
    const std::optional<platform::TIniDocument> file = platform::TIniDocument::Load(path);
    // A file that is missing or fails to load yields every default.
    if (!file)
        return settings;
    settings.StartAfterMinutes = Minutes(*file, QStringLiteral("StartAfterMinutes"), settings.StartAfterMinutes);
    settings.LockScreen = Flag(*file, QStringLiteral("LockScreen"), settings.LockScreen);
    settings.LockAfterMinutes = Minutes(*file, QStringLiteral("LockAfterMinutes"), settings.LockAfterMinutes);
    settings.NotWhileMusic = Flag(*file, QStringLiteral("NotWhileMusic"), settings.NotWhileMusic);
    return settings;
}

bool WriteIdleSettings(const TIdleSettings& settings, const QString& path, QString* error)
{
    // A file that is missing or fails to load starts from an empty document; a document that
    // cannot be written back unchanged is left alone and reported as an error.
    platform::TIniDocument file = platform::TIniDocument::Load(path).value_or(platform::TIniDocument());
    if (!file.Writable()) {
        if (error)
            *error = QStringLiteral("%1 cannot be written back unchanged").arg(path);
        return false;
    }
    // Values are clamped when written too, so a StartAfterMinutes of 0 is stored as 1.
    file.SetValue(kSection, QStringLiteral("StartAfterMinutes"), QString::number(std::clamp(settings.StartAfterMinutes, 1, kMaxMinutes)));
    file.SetValue(kSection, QStringLiteral("LockScreen"), settings.LockScreen ? QStringLiteral("1") : QStringLiteral("0"));
    file.SetValue(kSection, QStringLiteral("LockAfterMinutes"), QString::number(std::clamp(settings.LockAfterMinutes, 1, kMaxMinutes)));
    file.SetValue(kSection, QStringLiteral("NotWhileMusic"), settings.NotWhileMusic ? QStringLiteral("1") : QStringLiteral("0"));
    // The folder is created first, since the first write may find no config folder; the result of
    // mkpath is not checked, so a failure shows up as ReplaceFileWhole's error.
    QDir().mkpath(QFileInfo(path).path());
    return platform::ReplaceFileWhole(path, file.Bytes(), error);
}

}  // namespace imagesaver::settings
