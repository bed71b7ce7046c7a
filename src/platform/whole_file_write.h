#pragma once
#include <QByteArray>
#include <QString>

#include <optional>

#include "platform/file_stamp.h"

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
// The running program itself is never written over. Temporary files of this
// naming (".NAME.new-*") that a killed process left beside the file are
// removed once they are old enough that no save can still be writing them.

// The state in which a file was read, for replacing it only while it is
// still in that state: what another program wrote since is not lost.
struct TFileBasis {
    TFileStamp Stamp;  // Exists false: the file was not there
    QByteArray Bytes;
};
// Reads the whole file at `path` (links followed) with the stamp it had
// while it was read; absent, with `error`, when it cannot be read (a file
// that is not there reads as a basis that does not exist).
std::optional<TFileBasis> ReadFileBasis(const QString& path, qint64 maxSize, QString* error = nullptr);

// Replaces (or creates) the file at `path` with `bytes`. An existing file's
// permissions, owner (for root), ACL and other extended attributes are kept;
// a new one gets 0666 less the umask. With `basis`, the file is replaced only
// if it is still as read (checked just before the new file takes its name);
// otherwise nothing is written and `changedMeanwhile` is set. On failure
// `refusedByPermissions` tells a place the user may not write (read-only
// media, a protected file or folder) from a write that failed.
bool ReplaceFileWhole(const QString& path, const QByteArray& bytes, QString* error = nullptr,
                      bool* refusedByPermissions = nullptr, const TFileBasis* basis = nullptr,
                      bool* changedMeanwhile = nullptr);

// Creates the file at `path` with `bytes`, never replacing anything that
// exists there, also when another process creates the same name at the same
// moment: exactly one of them succeeds.
enum class TCreateResult { Created, Exists, Failed };
TCreateResult CreateFileWhole(const QString& path, const QByteArray& bytes, QString* error = nullptr);

// Whether `path` (links followed) is the file of the running program.
bool IsRunningProgramFile(const QString& path);

}  // namespace imagesaver::platform
