#pragma once
#include <QString>
#include <QStringList>

#include "settings/folder_options.h"
#include "settings/picture_walk.h"

namespace imagesaver::settings {

// The whole start-up load of the catalogue: seeds the random source from the
// clock, LocateSettingsFile, the five media sections into PictureList,
// MusicList, FlashList, VideoList and WebList, then LoadSettings. Picture
// folders reach as far as their [Folder Options] say. SaverSettings'
// PictureEntries always holds the [Pictures] entries; with InBackground its
// PictureList is left empty for a walk to fill (StartPictureWalk), so that
// nothing here waits for a slow folder.
enum class TPictureListing { Complete, InBackground };
void LoadSaverData(TPictureListing listing = TPictureListing::Complete);

// The enabled [Pictures] entries, in file order, as listed: each with the
// [Folder Options] of its key, a file to be shown as often as it is listed.
// Only the settings file is read; the walk looks every entry up
// (TPictureWalkEntry::LookUp) where the saver's folders are known.
QList<TPictureWalkEntry> ReadPictureEntries();

// The media list sections of the settings file, [Pictures] to [Web].
enum class TMediaSection { Pictures, Music, Flash, Video, Web };

// Appends the usable entries of one list section to `list` (not emptied
// first). Folders listed in [Pictures] add their pictures, folders listed in
// [Web] the addresses of their web shortcuts; every other entry is added as
// it resolves.
void ReadMediaSection(TMediaSection section, QStringList& list);

// The existing folders listed in [Music] whose [Folder Options] take in their
// sub-folders, as ReadMediaSection lists them.
QStringList ReadMusicSubFolderEntries();

// Appends the pictures of `folder` (Linux form, ending in "/") that `list`
// does not hold yet (compared without regard to case), as WalkPictures
// (settings/picture_walk.h) lists them.
void AddPictureFolder(const QString& folder, QStringList& list, const TFolderOptions& options = {});

// The masks of a folder's pictures: .jpg, .gif and .bmp; and all of them
// (those three first) for a folder with AllFormats.
const QStringList& BasicPictureMasks();
const QStringList& AllPictureMasks();
// The masks of picture formats that this build cannot read: files of these
// kinds are counted as left out, never listed.
const QStringList& UnreadablePictureMasks();

// The pictures a selection resolved by ResolveMediaSelection
// (settings/media_selection.h) shows: its folders expanded as their options
// say, then its single pictures, each path once. Only reads folders: safe on
// any thread.
struct TMediaSelection;
QStringList SelectedPictures(const TMediaSelection& resolved);
// The walk entries of the same pictures.
QList<TPictureWalkEntry> SelectedPictureEntries(const TMediaSelection& resolved);

// Appends the address (section "InternetShortcut", key "URL") of each .url
// file of `folder` that has one.
void AddShortcutFolder(const QString& folder, QStringList& list);

}  // namespace imagesaver::settings
