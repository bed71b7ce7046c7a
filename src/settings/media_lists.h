#pragma once
#include <QString>
#include <QStringList>

#include <optional>

#include "settings/folder_options.h"
#include "settings/picture_extensions.h"
#include "settings/picture_walk.h"

namespace imagesaver::settings {

class TSettingsFile;
struct TSaverSetting;

// How far opening a saver looks up its media lists: Complete, every entry
// looked up now (each picture of the listed folders in PictureList, as
// `extensions` say which files are pictures); or InBackground, only the
// settings file read, so that nothing waits for a slow folder or share:
// PictureList is left empty for a walk to fill (StartPictureWalk), and the
// other lists hold their enabled entries as listed, looked up where they are
// used (the music by its worker).
class TPictureListing {
public:
    static TPictureListing Complete(const TPictureExtensions& extensions) { return TPictureListing(extensions); }
    static TPictureListing InBackground() { return TPictureListing(); }
    // Null for InBackground.
    const TPictureExtensions* Extensions() const { return extensions_ ? &*extensions_ : nullptr; }

private:
    TPictureListing() = default;
    explicit TPictureListing(const TPictureExtensions& extensions) : extensions_(extensions) {}
    std::optional<TPictureExtensions> extensions_;
};

// The media lists of `file` into `record`: the five sections into
// PictureList, MusicList, FlashList, VideoList and WebList (as `listing`
// says), each emptied first, and PictureEntries and MusicSubFolderEntries
// (in the form MusicList has). Picture folders reach as far as their
// [Folder Options] say; listed files are looked for in `folders`.
void ReadMediaLists(const TSettingsFile& file, const TListedFolders& folders, const TPictureListing& listing,
                    TSaverSetting& record);

// The enabled [Pictures] entries of `file`, in file order, as listed: each
// with the [Folder Options] of its key, a file to be shown as often as it is
// listed. Only the settings file is read; the walk looks every entry up
// (TPictureWalkEntry::LookUp) where the saver's folders are known.
QList<TPictureWalkEntry> ReadPictureEntries(const TSettingsFile& file);

// The media list sections of the settings file, [Pictures] to [Web].
enum class TMediaSection { Pictures, Music, Flash, Video, Web };

// Appends the usable entries of one list section to `list` (not emptied
// first). Folders listed in [Pictures] add their pictures, folders listed in
// [Web] the addresses of their web shortcuts; every other entry is added as
// it resolves. `extensions` say which files are pictures.
void ReadMediaSection(const TSettingsFile& file, const TListedFolders& folders, const TPictureExtensions& extensions,
                      TMediaSection section, QStringList& list);

// The existing folders listed in [Music] whose [Folder Options] take in their
// sub-folders, as ReadMediaSection lists them.
QStringList ReadMusicSubFolderEntries(const TSettingsFile& file, const TListedFolders& folders);

// Appends the pictures of `folder` (Linux form, ending in "/") that `list`
// does not hold yet (compared without regard to case), as WalkPictures
// (settings/picture_walk.h) lists them.
void AddPictureFolder(const QString& folder, QStringList& list, const TPictureExtensions& extensions,
                      const TFolderOptions& options = {});

// The pictures a selection resolved by ResolveMediaSelection
// (settings/media_selection.h) shows: its folders expanded as their options
// say, then its single pictures, each path once. Only reads folders: safe on
// any thread.
struct TMediaSelection;
QStringList SelectedPictures(const TMediaSelection& resolved, const TPictureExtensions& extensions);
// The walk entries of the same pictures.
QList<TPictureWalkEntry> SelectedPictureEntries(const TMediaSelection& resolved);

// Appends the address (section "InternetShortcut", key "URL") of each .url
// file of `folder` that has one.
void AddShortcutFolder(const QString& folder, QStringList& list);

}  // namespace imagesaver::settings
