#pragma once
#include <QString>
#include <QStringList>

namespace imagesaver::settings {

// Section [Folder Options] says how far a listed folder reaches. Each key is a
// folder entry exactly as it stands in [Pictures] or [Music]; its value is a
// blank-separated list of words:
// - all-formats: the folder also gives every other picture format the program
//   reads, after its .jpg, .gif and .bmp files;
// - subfolders: also its sub-folders, recursively, in name order;
// - exclude=PATTERNS, last, taking the rest of the value: the files and
//   sub-folders it leaves out, masks separated by ";" ("exclude=Old
//   scans;*.tmp"; settings/folder_exclusion.h).
// Unknown words are ignored. A folder without an entry gives only its own
// .jpg, .gif and .bmp files.
inline const QString kFolderOptionsSection = QStringLiteral("Folder Options");

struct TFolderOptions {
    bool AllFormats = false;
    bool SubFolders = false;
    QStringList Exclude;  // as SplitExcludePatterns gives them
    bool operator==(const TFolderOptions&) const = default;
};

TFolderOptions ParseFolderOptions(const QString& value);
// The value to store; empty when no option is set (a package's folders keep
// no entry until its user sets one).
QString FormatFolderOptions(const TFolderOptions& options);
class TSettingsFile;

// The options of a listed folder (its key as listed) in `file`.
TFolderOptions ReadFolderOptions(const TSettingsFile& file, const QString& listedKey);

}  // namespace imagesaver::settings
