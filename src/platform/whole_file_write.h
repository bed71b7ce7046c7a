#pragma once
#include <QByteArray>
#include <QString>

namespace imagesaver::platform {

// Writing a file as a whole: the bytes go to a new file beside it (same
// folder, so the same file system), every write, the flush to disk and the
// close are checked, and only then does the new file take the name. A full
// disk, a quota, a file size limit or an I/O error therefore leave the old
// file exactly as it was and no temporary file behind; the caller gets the
// reason.
//
// A link in place of the file is followed: the file it points to is the one
// replaced (a saver's settings file may be a link into a shared folder).
// The running program itself is never written over.

// Replaces (or creates) the file at `path` with `bytes`. An existing file's
// permissions are kept; a new one gets 0666 less the umask. On failure
// `refusedByPermissions` tells a place the user may not write (read-only
// media, a protected file or folder) from a write that failed.
bool ReplaceFileWhole(const QString& path, const QByteArray& bytes, QString* error = nullptr,
                      bool* refusedByPermissions = nullptr);

// Creates the file at `path` with `bytes`, never replacing anything that
// exists there, also when another process creates the same name at the same
// moment: exactly one of them succeeds.
enum class TCreateResult { Created, Exists, Failed };
TCreateResult CreateFileWhole(const QString& path, const QByteArray& bytes, QString* error = nullptr);

// Whether `path` (links followed) is the file of the running program.
bool IsRunningProgramFile(const QString& path);

}  // namespace imagesaver::platform
