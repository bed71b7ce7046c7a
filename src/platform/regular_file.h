#pragma once
#include <QByteArray>
#include <QString>
#include <optional>

namespace imagesaver::platform {

// Reads a whole file that a user or another program controls (a settings
// file, ~/.xscreensaver): only a regular file is read, the open never blocks
// (a FIFO in its place), and a file larger than `maxSize` (a link to
// /dev/zero would be endless) is not read. Absent on any of these or a read
// error; `error` then says why, naming the file.
std::optional<QByteArray> ReadRegularFile(const QString& path, qint64 maxSize, QString* error = nullptr);

}  // namespace imagesaver::platform
