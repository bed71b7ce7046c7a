#pragma once
#include <QString>
#include <QStringList>

namespace imagesaver::settings {

// The files of one folder, listed by mask (settings/wildcard_mask.h). A
// folder that cannot be read at its path is read at its mapped path
// (platform/path_mapping.h); one that cannot be read at all lists nothing.

// Empties `list`, then adds the names of the files (not folders; hidden ones
// too) in `folder` that match `mask`, sorted by name without regard to case
// (ties in code order, so the order never depends on the file system);
// without extension (up to the last ".") when keepExtension is false.
void ListFolderFiles(const QString& folder, const QString& mask, QStringList& list, bool keepExtension);

// The path of the file in `folder` (ending in a separator) named `name`, or
// of one whose name equals it without regard to case; empty when neither
// exists.
QString FindFileInFolder(const QString& folder, const QString& name);

}  // namespace imagesaver::settings
