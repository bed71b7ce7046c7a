/*
 * Maps each settings key to one member of TSaverSetting through a single table (KeyFields), so
 * loading, saving, listing keys and reading one value all walk the same list in the same order.
 * Each entry pairs a TSettingKey with a variant of member pointers, and std::visit picks the read
 * or write call by the member's type. LoadSettings first rebuilds the enabled transitions from
 * section "Transitions", then reads every table key with the default record's value as fallback,
 * and last resolves the background picture's path. SaveSettings brackets its writes in BeginUpdate
 * and EndUpdate and stops at the first refused key.
 */
#include "settings/settings_record_io.h"

#include <variant>

#include "platform/debug_log.h"
#include "platform/path_mapping.h"
#include "settings/settings_file.h"
#include "settings/settings_location.h"

namespace imagesaver::settings {

namespace {

using TField = std::variant<bool TSaverSetting::*, std::int32_t TSaverSetting::*, std::uint8_t TSaverSetting::*,
                            QString TSaverSetting::*>;

// One table row. The macros below build the key name by stringizing the member's name, so a key's
// text and the field it fills cannot drift apart.
struct TKeyField {
    TSettingKey Key;
    TField Field;
};

constexpr const char* kSet = "Set";
constexpr const char* kCaption = "Caption";
constexpr auto F = TSettingKind::skFlag;
constexpr auto N = TSettingKind::skNumber;
constexpr auto T = TSettingKind::skText;

// KEY gives a saved key of the given kind. READ_ONLY_KEY gives a text key with Saved false, which
// LoadSettings reads but SaveSettings skips. ONCE_SET_KEY also sets OnlyOnceSet.
#define KEY(section, name, kind) TKeyField{{section, #name, kind, true}, &TSaverSetting::name}
#define READ_ONLY_KEY(section, name) TKeyField{{section, #name, T, false}, &TSaverSetting::name}
#define ONCE_SET_KEY(section, name, kind) TKeyField{{section, #name, kind, true, true}, &TSaverSetting::name}

// The keys in the order SaveSettings writes them; the read-only ones last.
const std::vector<TKeyField>& KeyFields()
{
    // A function-local static, built on the first call with initialisation the language makes
    // thread-safe; the returned reference stays valid for the program's life.
    static const std::vector<TKeyField> fields = {
        KEY(kSet, StetchImage, F), KEY(kSet, RandomImage, F), KEY(kSet, AllowReverseTransition, F),
        KEY(kSet, ClearOldImage, F), KEY(kSet, PlayMusic, F), KEY(kSet, RandomMusic, F),
        KEY(kSet, LoopMusic, F), KEY(kSet, ImageInterval, N), KEY(kSet, BackgroundColor, N),
        KEY(kSet, EffectSpeed, N), KEY(kSet, PicturePath, T), KEY(kSet, MusicPath, T),

        KEY(kCaption, ForceHide, F), KEY(kCaption, Position, N), KEY(kCaption, X, N), KEY(kCaption, Y, N),
        KEY(kCaption, FontName, T), KEY(kCaption, FontSize, N), KEY(kCaption, FontColor, N),
        KEY(kCaption, FontBold, F), KEY(kCaption, FontItalic, F), KEY(kCaption, FontUnderline, F),
        KEY(kCaption, FontStrikeout, F), ONCE_SET_KEY(kCaption, CaptionTemplate, T),
        ONCE_SET_KEY(kCaption, CaptionSeconds, N), ONCE_SET_KEY(kSet, ShuffleOrder, T),

        KEY(kSet, MouseMove, F), KEY(kSet, MousePress, F), KEY(kSet, KeyboardPress, F),
        KEY(kSet, ShowCursor, F), KEY(kSet, OnlyEscKeyExit, F), KEY(kSet, FlashRandom, F),
        KEY(kSet, FlashMute, F), KEY(kSet, FlashSize, N), KEY(kSet, FlashQuality, N),
        KEY(kSet, FlashColor, N), KEY(kSet, FlashStopTime, N), KEY(kSet, FlashDownloadTime, N),
        KEY(kSet, VideoRandom, F), KEY(kSet, VideoMute, F), KEY(kSet, VideoSize, N),
        KEY(kSet, VideoDownloadTime, N), KEY(kSet, VideoShowStatus, F), KEY(kSet, VideoPreview, F),
        KEY(kSet, FlashPreview, F), KEY(kSet, WebRandom, F), KEY(kSet, WebImage, F),
        KEY(kSet, WebSound, F), KEY(kSet, WebVideo, F), KEY(kSet, WebScript, F), KEY(kSet, WebActiveX, F),
        KEY(kSet, WebOffline, F), KEY(kSet, WebHideScrollBar, F), KEY(kSet, WebFlatBorder, F),
        KEY(kSet, WebStopPopup, F), KEY(kSet, WebInterval, N), KEY(kSet, WebMaxInterval, N),
        KEY(kSet, WebShowStatus, F), KEY(kSet, RandomPosition, F), KEY(kSet, ScrName, T),
        KEY(kSet, BuildName, T), KEY(kSet, BuildAuthor, T), KEY(kSet, BuildWebsite, T),
        KEY(kSet, BuildEmail, T), KEY(kSet, nagText, T), KEY(kSet, IconFile, T), KEY(kSet, ImageEncrypt, F),
        KEY(kSet, HideNimbusText, F), KEY(kSet, Build_NotCreateIcons, F),
        KEY(kSet, Build_DisableSetupPrompt, F), KEY(kSet, Build_AddPassword, F),
        KEY(kSet, Build_AddNagWindow, F), KEY(kSet, NoUserSetting, F), KEY(kSet, Back_Mode_UseColor, F),
        KEY(kSet, Back_Image_UseTiled, F), KEY(kSet, Back_Image_Filename, T), KEY(kSet, Back_Image_Path, T),
        KEY(kSet, MediaPlayerMp3, F), ONCE_SET_KEY(kSet, KeysSteerShow, F), ONCE_SET_KEY(kSet, SlowMotion, F), ONCE_SET_KEY(kSet, Layout, N),
        ONCE_SET_KEY(kSet, FillCrop, N),

        READ_ONLY_KEY(kSet, Author), READ_ONLY_KEY(kSet, Website), READ_ONLY_KEY(kSet, ScrEmail),
    };
    return fields;
}

#undef KEY
#undef READ_ONLY_KEY
#undef ONCE_SET_KEY

void LoadEnabledTransitions(const TSettingsFile& file, TSaverSetting& settings)
{
    // Starts from the defaults on every load, so a style disabled by an earlier file but not named
    // in this one is enabled again.
    settings.EnabledTransitions = DefaultEnabledTransitions();
    const QString section = QStringLiteral("Transitions");
    QStringList keys;
    file.ListKeys(section, keys);
    // A key of this section can only disable: key k names style k div 3.
    for (const QString& key : std::as_const(keys)) {
        // A key that reads as set leaves its style enabled; only keys that read as false go on to
        // disable one.
        if (file.ReadFlag(section, key, false))
            continue;
        // A key name that does not parse as a number is ignored.
        const auto number = ParseStrictInt32NoZeroX(key);
        if (!number)
            continue;
        // Example: keys "6", "7" and "8" all name style 2; key "384" gives 128, outside 0..127,
        // and is ignored.
        const std::int32_t style = *number / 3;
        if (style >= 0 && style <= 127)
            settings.EnabledTransitions.reset(static_cast<size_t>(style));
    }
}

}  // namespace

const std::vector<TSettingKey>& SettingKeys()
{
    // Copies only the keys of the table, once, in the table's order.
    static const std::vector<TSettingKey> keys = [] {
        std::vector<TSettingKey> list;
        for (const TKeyField& field : KeyFields())
            list.push_back(field.Key);
        return list;
    }();
    return keys;
}

QVariant SettingValue(const TSaverSetting& settings, const TSettingKey& key)
{
    // A linear search on the key name alone; the section is not compared, and the first matching
    // row wins.
    for (const TKeyField& field : KeyFields()) {
        if (qstrcmp(field.Key.Key, key.Key) != 0)
            continue;
        return std::visit(
            [&](auto member) -> QVariant {
                using T = std::decay_t<decltype(settings.*member)>;
                // Both integer member types come back as int, so SaveSettings compares a record's
                // value with the default's by value.
                if constexpr (std::is_same_v<T, QString>)
                    return settings.*member;
                else if constexpr (std::is_same_v<T, bool>)
                    return settings.*member;
                else
                    return static_cast<int>(settings.*member);
            },
            field.Field);
    }
    // An unknown key name gives an invalid QVariant.
    return {};
}

void LoadSettings(const TSettingsFile& file, const QString& installFolder, TSaverSetting& settings)
{
    // A default-constructed record supplies every fallback value.
    const TSaverSetting defaults;

    LoadEnabledTransitions(file, settings);

    for (const TKeyField& field : KeyFields()) {
        const QString section = QString::fromLatin1(field.Key.Section);
        const QString key = QString::fromLatin1(field.Key.Key);
        std::visit(
            [&](auto member) {
                using T = std::decay_t<decltype(settings.*member)>;
                if constexpr (std::is_same_v<T, QString>) {
                    QString fallback = defaults.*member;
                    // The concatenation adds no separator, so installFolder is expected to end in
                    // one: "/opt/saver/" gives "/opt/saver/background/".
                    if (member == &TSaverSetting::Back_Image_Path)
                        fallback = installFolder + QStringLiteral("background/");
                    settings.*member = file.ReadText(section, key, fallback);
                } else if constexpr (std::is_same_v<T, bool>) {
                    settings.*member = file.ReadFlag(section, key, defaults.*member);
                } else if constexpr (std::is_same_v<T, std::uint8_t>) {
                    // Position: 1..5 stand, anything else means no caption.
                    const std::int32_t value = file.ReadNumber(section, key, 0);
                    // The fallback here is 0 rather than the record's default, so a missing key
                    // also means no caption; 3 stays 3, 7 becomes 0.
                    settings.*member = (value >= 1 && value <= 5) ? static_cast<std::uint8_t>(value) : 0;
                } else {
                    settings.*member = file.ReadNumber(section, key, defaults.*member);
                }
            },
            field.Field);
    }

    // A background picture without a drive or folder of its own lies in the
    // support folder. Held in Linux form and found like every listed path
    // (drive map, names without regard to letter case); a drive that is not
    // mapped leaves the text as written.
    QString& background = settings.Back_Image_Filename;
    // An empty name stays empty and is not mapped.
    if (!background.isEmpty()) {
        // Example: "sky.jpg" becomes installFolder + "sky.jpg", while a name with a drive colon or
        // a leading slash is mapped as written.
        if (!background.contains(QLatin1Char(':')) && !background.startsWith(QLatin1Char('/')))
            background = installFolder + background;
        const QString mapped = platform::MapListedPath(background);
        // An empty mapping result keeps the text unchanged.
        if (!mapped.isEmpty())
            background = mapped;
    }
}

bool SaveSettings(TSettingsFile& file, const TSaverSetting& settings, QString* failure)
{
    // Every path below, including the break after a refused write, still reaches EndUpdate.
    file.BeginUpdate();
    QString error;
    for (const TKeyField& field : KeyFields()) {
        // Read-only keys are never written.
        if (!field.Key.Saved)
            continue;
        const QString section = QString::fromLatin1(field.Key.Section);
        const QString key = QString::fromLatin1(field.Key.Key);
        // Example: a CaptionSeconds equal to the default and absent from the file is skipped; once
        // the file has the key, it is written on every save, even with the default value.
        if (field.Key.OnlyOnceSet && SettingValue(settings, field.Key) == SettingValue(TSaverSetting(), field.Key) &&
            !file.HasKey(section, key))
            continue;
        const bool written = std::visit(
            [&](auto member) {
                using T = std::decay_t<decltype(settings.*member)>;
                if constexpr (std::is_same_v<T, QString>)
                    return file.WriteText(section, key, settings.*member, &error);
                else if constexpr (std::is_same_v<T, bool>)
                    return file.WriteFlag(section, key, settings.*member, &error);
                else
                    return file.WriteNumber(section, key, static_cast<std::int32_t>(settings.*member), &error);
            },
            field.Field);
        if (!written)
            break;  // the first failure ends the save; what was written stays
    }
    // EndUpdate receives the same error string, so a write's refusal is kept aside first to decide
    // the result.
    const QString refused = error;
    // The save fails when EndUpdate fails or any write was refused; the reason logged and returned
    // is the error text as EndUpdate leaves it.
    if (!file.EndUpdate(&error) || !refused.isEmpty()) {
        platform::DebugLog("settings", QStringLiteral("settings not saved: %1").arg(error));
        if (failure)
            *failure = error;
        return false;
    }
    return true;
}

}  // namespace imagesaver::settings
