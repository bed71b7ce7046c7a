#pragma once
#include <QString>

namespace imagesaver::settings {

// Section [Folder Options] says how far a listed folder reaches. Each key is a
// folder entry exactly as it stands in [Pictures] or [Music]; its value is a
// blank-separated list of words:
// - all-formats: the folder also gives every other picture format the program
//   reads, after its .jpg, .gif and .bmp files;
// - subfolders: also its sub-folders, recursively, in name order.
// Unknown words are ignored. A folder without an entry gives only its own
// .jpg, .gif and .bmp files.
inline const QString kFolderOptionsSection = QStringLiteral("Folder Options");

struct TFolderOptions {
    bool AllFormats = false;
    bool SubFolders = false;
    bool operator==(const TFolderOptions&) const = default;
};

TFolderOptions ParseFolderOptions(const QString& value);
// The value to store; empty when neither option is set.
QString FormatFolderOptions(const TFolderOptions& options);
// The options of a listed folder (its key as listed) in the bound settings
// file.
TFolderOptions ReadFolderOptions(const QString& listedKey);

}  // namespace imagesaver::settings
