#include "platform/user_store.h"

#include <QDir>
#include <QFileInfo>

#include "platform/debug_log.h"
#include "platform/ini_document.h"

#include <QFile>

#include <ctime>
#include <memory>
#include <sys/stat.h>

namespace imagesaver::platform {

namespace {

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
// kept while the file stays the same (size, times, inode); a file changed
// moments ago is read again, as file times are coarse.
struct TStoreCache {
    QString Path;
    struct stat Info {};
    bool Exists = false;
    bool Trusted = false;
    std::shared_ptr<const TIniDocument> Document;
};

bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size
           && a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec
           && a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

std::shared_ptr<const TIniDocument> LoadStore()
{
    static TStoreCache cache;
    const QString path = UserStorePath();
    struct stat info {};
    const bool exists = ::stat(QFile::encodeName(path).constData(), &info) == 0;
    if (cache.Trusted && cache.Path == path && cache.Exists == exists && (!exists || SameFile(cache.Info, info)))
        return cache.Document;
    cache.Path = path;
    cache.Info = info;
    cache.Exists = exists;
    cache.Document.reset();
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    cache.Trusted = !exists || now.tv_sec - info.st_mtim.tv_sec >= 3;
    if (!exists)
        return nullptr;
    QString error;
    auto document = TIniDocument::Load(path, &error);
    if (!document) {
        DebugLog("store", QStringLiteral("cannot read %1").arg(error));
        return nullptr;
    }
    cache.Document = std::make_shared<const TIniDocument>(std::move(*document));
    return cache.Document;
}

// The store's sections are key paths written by people: "\Software\X",
// "Software\X\" and "software\x" all name one key.
std::optional<QString> FindSection(const TIniDocument& store, const QString& keyPath)
{
    const QString wanted = NormalizedKeyPath(keyPath);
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
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty() || !QDir::isAbsolutePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/imagesaver/registry.ini");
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
    if (!letter.isLetter() || letter.unicode() > 0x7F)
        return {};
    const QString upper = QString(letter.toUpper());
    QString root;
    if (const auto store = LoadStore()) {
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
    while (root.size() > 1 && root.endsWith(QLatin1Char('/')))
        root.chop(1);
    return root;
}

}  // namespace imagesaver::platform
