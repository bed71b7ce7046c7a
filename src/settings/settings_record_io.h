#pragma once
#include <QString>
#include <QVariant>
#include <vector>

#include "settings/saver_settings.h"

namespace imagesaver::settings {

class TSettingsFile;

// Fills `settings` (every field except the media lists and TempPicturePath)
// from `file`; missing or malformed values take their defaults. The saver's
// support folder `installFolder` holds its background pictures.
void LoadSettings(const TSettingsFile& file, const QString& installFolder, TSaverSetting& settings);

// Writes the 75 keys of `settings` back to `file` in their fixed order
// (and the keys of later additions that are set, see OnlyOnceSet)
// as one replacement of the file. The first failing write ends the save; the
// keys before it are written. Section "Transitions", the media sections,
// "captions", "Author", "Website" and "ScrEmail" and every other line stay as
// they were. False, with the reason in `failure`, when a key was refused or
// the file could not be read or written (a full disk, a read-only folder):
// a file that could not be written stays exactly as it was.
bool SaveSettings(TSettingsFile& file, const TSaverSetting& settings, QString* failure = nullptr);

// The settings keys of the record, in the order SaveSettings writes them,
// followed by the three read-only ones ("Author", "Website", "ScrEmail").
enum class TSettingKind { skFlag, skNumber, skText };
struct TSettingKey {
    const char* Section;
    const char* Key;
    TSettingKind Kind;
    bool Saved;  // false for the read-only keys
    // Written only when its value differs from the default or the file has
    // the key already: keys a saver package never had stay out of its file.
    bool OnlyOnceSet = false;
};
const std::vector<TSettingKey>& SettingKeys();

// The record's value of one key: bool for flags, int for numbers, QString
// for text.
QVariant SettingValue(const TSaverSetting& settings, const TSettingKey& key);

}  // namespace imagesaver::settings
