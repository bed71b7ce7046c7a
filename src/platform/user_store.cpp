/*
 * Answers key, value and drive-letter lookups from one parsed copy of the per-user INI store,
 * which is parsed again only when the file's stamp changes. A lookup normalises the key path and
 * tries four spellings of it as section names. A drive root comes from [Drives], and for C falls
 * back to a Wine prefix's drive_c.
 */
#include "platform/user_store.h"
#include "platform/xdg_folders.h"

#include <QDir>
#include <QFileInfo>

#include "platform/debug_log.h"
#include "platform/file_stamp.h"
#include "platform/ini_document.h"

#include <memory>
#include <mutex>

namespace imagesaver::platform {

namespace {

// Turns "/Software/X/" into "Software\X": forward slashes become backslashes, then every leading
// and trailing backslash is dropped.
QString NormalizedKeyPath(QString path)
{
    path.replace(QLatin1Char('/'), QLatin1Char('\\'));
    while (path.startsWith(QLatin1Char('\\')))
        path.remove(0, 1);
    while (path.endsWith(QLatin1Char('\\')))
        path.chop(1);
    return path;
}

// The store is consulted for every listed drive path, so its parsed text is
// kept while the file stays the same. Picture walks map listed drive paths on
// their own threads while the main thread reads the store too.
std::shared_ptr<const TIniDocument> LoadStore()
{
    static std::mutex mutex;
    static TFileStampCache stamp;
    static std::shared_ptr<const TIniDocument> kept;
    const std::lock_guard lock(mutex);
    const QString path = UserStorePath();
    // With no reported change, the earlier result is returned, and it may be null. Otherwise the
    // kept copy is dropped first, so a missing or unreadable file gives null rather than stale
    // text.
    if (!stamp.Changed(path))
        return kept;
    kept.reset();
    if (!stamp.Stamp().Exists)
        return nullptr;
    QString error;
    auto document = TIniDocument::Load(path, &error);
    if (!document) {
        DebugLog("store", QStringLiteral("cannot read %1").arg(error));
        return nullptr;
    }
    kept = std::make_shared<const TIniDocument>(std::move(*document));
    return kept;
}

// The store's sections are key paths written by people: "\Software\X",
// "Software\X\" and "software\x" all name one key.
std::optional<QString> FindSection(const TIniDocument& store, const QString& keyPath)
{
    const QString wanted = NormalizedKeyPath(keyPath);
    // Tries the normalised path bare, with a leading "\", with a trailing "\", and with both. It
    // returns the first section name that exists, so values are read under the spelling the file
    // uses.
    for (const QString& candidate :
         {wanted, QLatin1Char('\\') + wanted, wanted + QLatin1Char('\\'),
          QLatin1Char('\\') + wanted + QLatin1Char('\\')}) {
        if (store.HasSection(candidate))
            return candidate;
    }
    return std::nullopt;
}

}  // namespace

QString UserStorePath()
{
    return XdgBaseFolder("XDG_CONFIG_HOME", "/.config") + QStringLiteral("/imagesaver/registry.ini");
}

QString UsersOwnSaverPath()
{
    return QFileInfo(UserStorePath()).path() + QStringLiteral("/imagesaver");
}

bool UserStoreKeyExists(const QString& keyPath)
{
    const auto store = LoadStore();
    return store && FindSection(*store, keyPath).has_value();
}

std::optional<QString> UserStoreValue(const QString& keyPath, const QString& valueName)
{
    const auto store = LoadStore();
    if (!store)
        return std::nullopt;
    const auto section = FindSection(*store, keyPath);
    if (!section)
        return std::nullopt;
    return store->Value(*section, valueName);
}

QString UserStoreDriveRoot(QChar letter)
{
    // Only ASCII letters map; a digit, a sign or a non-Latin letter gives an empty root.
    if (!letter.isLetter() || letter.unicode() > 0x7F)
        return {};
    const QString upper = QString(letter.toUpper());
    QString root;
    if (const auto store = LoadStore()) {
        // Lower-case letters are looked up upper-cased, and an entry "C" wins over "C:".
        if (auto value = store->Value(QStringLiteral("Drives"), upper))
            root = *value;
        else if (auto withColon = store->Value(QStringLiteral("Drives"), upper + QLatin1Char(':')))
            root = *withColon;
    }
    if (root.isEmpty() && upper == QLatin1String("C")) {
        QString prefix = qEnvironmentVariable("WINEPREFIX");
        if (prefix.isEmpty())
            prefix = QDir::homePath() + QStringLiteral("/.wine");
        while (prefix.endsWith(QLatin1Char('/')))
            prefix.chop(1);
        const QString driveC = prefix + QStringLiteral("/drive_c");
        if (QFileInfo(driveC).isDir())
            root = driveC;
    }
    // Trailing slashes are chopped but a bare "/" is kept: "/mnt/c//" becomes "/mnt/c" and "/"
    // stays "/".
    while (root.size() > 1 && root.endsWith(QLatin1Char('/')))
        root.chop(1);
    return root;
}

}  // namespace imagesaver::platform
