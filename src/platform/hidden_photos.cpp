/*
 * Keeps the hidden-photo list as a text file. Reading skips blank lines and lines starting with
 * "#". Adding appends one UTF-8 line by rewriting the whole file against the state it was read in.
 * Clearing deletes the file.
 */
#include "platform/hidden_photos.h"
#include "platform/xdg_folders.h"

#include "platform/whole_file_write.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace imagesaver::platform {

namespace {

// A list of paths this long is no list of hidden photos.
constexpr qint64 kMaxListBytes = 64 * 1024 * 1024;

// The header goes in only when the file does not exist yet, as the top of the new list.
const char kHeader[] = "# Photos Image Saver does not show (the H key during a show).\n"
                       "# One path a line; delete a line to show that photo again.\n";

}  // namespace

QString HiddenPhotosPath()
{
    return XdgBaseFolder("XDG_STATE_HOME", "/.local/state") + QStringLiteral("/imagesaver/hidden.txt");
}

QStringList ReadHiddenPhotos(const QString& listPath)
{
    const std::optional<TFileBasis> basis = ReadFileBasis(listPath, kMaxListBytes);
    if (!basis || !basis->Stamp.Exists)
        return {};
    QStringList photos;
    for (const QByteArray& raw : basis->Bytes.split('\n')) {
        QByteArray line = raw;
        // A trailing CR is dropped, so CRLF lines give the same path.
        if (line.endsWith('\r'))
            line.chop(1);
        // Only a "#" in the first byte marks a comment, so an indented "#" line is read as a path.
        if (line.trimmed().isEmpty() || line.startsWith('#'))
            continue;
        photos << QString::fromUtf8(line);
    }
    return photos;
}

bool AddHiddenPhoto(const QString& listPath, const QString& photo, QString* error)
{
    if (photo.isEmpty() || photo.contains(QLatin1Char('\n')) || photo.contains(QLatin1Char('\r'))) {
        if (error != nullptr)
            *error = QStringLiteral("a path with a line break cannot be listed");
        return false;
    }
    if (!QDir().mkpath(QFileInfo(listPath).path())) {
        if (error != nullptr)
            *error = QStringLiteral("cannot make the folder %1").arg(QFileInfo(listPath).path());
        return false;
    }
    // Another show adding a photo at the same moment is not overwritten: the
    // file is replaced only while it is as read, else read again.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const std::optional<TFileBasis> basis = ReadFileBasis(listPath, kMaxListBytes, error);
        if (!basis)
            return false;
        // A file that exists keeps its bytes as they are, even when it is empty, and only a
        // missing file starts with the header.
        QByteArray bytes = basis->Stamp.Exists ? basis->Bytes : QByteArray(kHeader);
        if (!bytes.isEmpty() && !bytes.endsWith('\n'))
            bytes += '\n';
        bytes += photo.toUtf8() + '\n';
        bool changed = false;
        // Passing the basis ties the replace to the state that was read. When it fails with
        // changed set, the list moved on and is read again, up to 5 times in all.
        if (ReplaceFileWhole(listPath, bytes, error, nullptr, &*basis, &changed))
            return true;
        if (!changed)
            return false;
    }
    if (error != nullptr)
        *error = QStringLiteral("the list kept changing while it was written");
    return false;
}

bool ClearHiddenPhotos(const QString& listPath, QString* error)
{
    QFile list(listPath);
    if (!list.exists() || list.remove())
        return true;
    if (error != nullptr)
        *error = list.errorString();
    return false;
}

}  // namespace imagesaver::platform
