#pragma once
#include <QString>

#include <memory>

namespace imagesaver::platform {

// Paths of a saver package are Windows paths (C:\Pics\a.jpg, folders ending
// in "\"). On Linux "\" and "/" both separate, a drive letter maps through the
// per-user drive map (platform/user_store.h), and a name that does not exist
// as written is found component by component without regard to letter case.
// Linux absolute paths work as they stand; other paths are relative to the
// current folder.

// The Linux form of a listed path: separators as "/", the drive replaced by
// its folder, each component that does not exist as written replaced by the
// first entry of its folder (in name order) that equals it without regard to
// case. Components after one that cannot be found stay as written. A final
// separator is kept. Empty when the path names a drive that is not mapped.
QString MapListedPath(const QString& path);

// Whether `path` (Linux form) is an existing file, resp. folder; symbolic
// links are followed.
bool IsExistingFile(const QString& path);
bool IsExistingFolder(const QString& path);

// True when the text starts with a drive letter and a colon.
bool HasDriveLetter(const QString& path);

// While one of these lives on a thread, MapListedPath on that thread reads
// each folder it searches only once and answers later lookups in the same
// folder from memory: a package that lists 100,000 pictures whose names
// differ from the disk in letter case would otherwise read its folder once
// per picture. Meant for one load of a saver, during which the folders are
// taken not to change. Scopes nest; the outermost one owns the listings.
class TFolderListingScope {
public:
    TFolderListingScope();
    ~TFolderListingScope();
    TFolderListingScope(const TFolderListingScope&) = delete;
    TFolderListingScope& operator=(const TFolderListingScope&) = delete;

    struct Listings;

private:
    std::unique_ptr<Listings> owned_;
};

}  // namespace imagesaver::platform
