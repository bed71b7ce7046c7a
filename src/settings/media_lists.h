#pragma once
#include <QString>
#include <QStringList>

#include "settings/folder_options.h"

// The whole start-up load of the catalogue: seeds the random source from the
// clock, LocateSettingsFile, the five media sections into PictureList,
// MusicList, FlashList, VideoList and WebList, then LoadSettings. Picture
// folders reach as far as their [Folder Options] say.
void LoadSaverData();

// Appends the usable entries of one list section to `list` (not emptied
// first). Folders listed for SaverSettings.PictureList add their pictures,
// folders listed for SaverSettings.WebList the addresses of their web
// shortcuts; every other entry is added as it resolves.
void ReadMediaSection(const QString& section, QStringList& list);

// Appends the .jpg, then .gif, then .bmp files of `folder` (Linux form,
// ending in "/") that `list` does not hold yet (compared without regard to
// case). With AllFormats the other picture files the program reads follow,
// in name order; with SubFolders each sub-folder (except hidden ones) follows
// in name order, expanded the same way.
void AddPictureFolder(const QString& folder, QStringList& list, const TFolderOptions& options = {});

// The masks of a folder's pictures: .jpg, .gif and .bmp; and all of them
// (those three first) for a folder with AllFormats.
const QStringList& BasicPictureMasks();
const QStringList& AllPictureMasks();

// The pictures a selection resolved by ResolveMediaSelection
// (settings/media_selection.h) shows: its folders expanded as their options
// say, then its single pictures, each path once. Only reads folders: safe on
// any thread.
struct TMediaSelection;
QStringList SelectedPictures(const TMediaSelection& resolved);

// Appends the address (section "InternetShortcut", key "URL") of each .url
// file of `folder` that has one.
void AddShortcutFolder(const QString& folder, QStringList& list);
