#pragma once
#include <QString>
#include <QStringList>
#include <bitset>
#include <cstdint>

#include "settings/picture_walk.h"

namespace imagesaver::settings {

// The transitions a saver may use when its settings file disables none:
// styles 1..127 except the pixel styles 119..122. Style 0 (a cut) is never
// a member.
inline std::bitset<128> DefaultEnabledTransitions()
{
    std::bitset<128> styles;
    for (int style = 1; style <= 127; ++style)
        styles.set(style);
    for (int style = 119; style <= 122; ++style)
        styles.reset(style);
    return styles;
}

// Every setting of a saver, its media lists and its set of enabled
// transitions. Filled when the saver is opened (OpenSaver, settings/saver.h:
// the media lists, then LoadSettings). Before a show, start-up changes it for
// that run only: the command line's one-run options and XScreenSaver's
// picture folder (startup/show_overrides.h), and whether this show plays the
// music. Start-up hands the opened saver to the settings dialog, which copies
// its controls into the record before SaveSettings writes it back, and the
// record to the show, whose windows and music read it.
// Fields keep the order in which the settings file documents them; flags are
// one byte, numbers signed 32-bit, Position unsigned 8-bit. A field with a key
// is named exactly as its key (nagText, Build_AddPassword and all), so that
// the settings file and the code name a setting alike; the record's own name
// is the one the saver packages' documentation uses.
struct TSaverSetting {
    QStringList PictureList;
    // The entries PictureList is walked from (settings/picture_walk.h): the
    // [Pictures] section's, or those given in its place for one run.
    QList<TPictureWalkEntry> PictureEntries;
    // Enlarge every picture to fit the screen, keeping its proportions. The
    // name is the settings file's key, misspelling and all: saved files carry
    // it, and the key is written and read under the field's own name.
    bool StetchImage = false;
    bool RandomImage = true;
    bool AllowReverseTransition = false;
    bool ClearOldImage = false;
    std::int32_t ImageInterval = 3;
    std::int32_t BackgroundColor = 0;  // 0x00BBGGRR
    QString PicturePath;
    // Found paths, or the entries as listed when the saver was opened to be
    // shown (settings/media_lists.h); the music looks them up on its worker.
    QStringList MusicList;
    // The folders of MusicList (as they stand there) that bring the music of
    // their sub-folders too: [Folder Options] "subfolders", or --music with
    // --music-subfolders for one run.
    QStringList MusicSubFolderEntries;
    bool PlayMusic = true;
    bool RandomMusic = false;
    bool LoopMusic = true;
    QString MusicPath;
    std::int32_t EffectSpeed = 3;
    std::bitset<128> EnabledTransitions = DefaultEnabledTransitions();  // bit n = style n
    // Section "Caption"
    bool ForceHide = false;
    std::uint8_t Position = 0;
    std::int32_t X = 10;
    std::int32_t Y = 10;
    QString FontName = QStringLiteral("MS Sans Serif");
    std::int32_t FontSize = 9;
    std::int32_t FontColor = 16777215;
    bool FontBold = false;
    bool FontItalic = false;
    bool FontUnderline = false;
    bool FontStrikeout = false;
    // Captions made from each photo's own metadata, by a template of fields
    // (picture/caption_template.h); empty: the saver's own captions (the
    // "captions" section or the file's name). Written only once set, so a
    // saver package keeps its captions unless its user chooses otherwise.
    QString CaptionTemplate;
    // How long such a caption stays on each picture, in seconds; 0: always.
    std::int32_t CaptionSeconds = 0;
    // How pictures are laid out (picture/picture_layout.h): 0 fitted, 1
    // filling the screen, 2 over a blurred copy of themselves, 3 portraits in
    // pairs; and how much
    // of each side filling may crop, in percent. Written only once set, so
    // a saver package keeps its fitted pictures unless its user chooses
    // otherwise.
    std::int32_t Layout = 0;
    std::int32_t FillCrop = 15;
    // The order of a shuffled show (show/date_order.h): empty for the plain
    // shuffle, "on-this-day" or "recent-first". Written only once set.
    QString ShuffleOrder;
    // Exit conditions
    bool MouseMove = false;
    bool MousePress = true;
    bool KeyboardPress = true;
    bool ShowCursor = false;
    bool OnlyEscKeyExit = false;
    // Sibling saver kinds: read and written back, not used here.
    QStringList FlashList;
    bool FlashRandom = false;
    std::int32_t FlashSize = 0;
    std::int32_t FlashQuality = 1;
    std::int32_t FlashColor = 0;
    bool FlashMute = false;
    std::int32_t FlashStopTime = 10;
    std::int32_t FlashDownloadTime = 20;
    bool FlashPreview = true;
    QStringList VideoList;
    bool VideoRandom = false;
    std::int32_t VideoSize = 0;
    bool VideoMute = false;
    std::int32_t VideoDownloadTime = 20;
    bool VideoShowStatus = true;
    bool VideoPreview = false;
    QStringList WebList;
    bool WebRandom = true;
    bool WebImage = true;
    bool WebSound = true;
    bool WebVideo = true;
    bool WebScript = true;
    bool WebActiveX = true;
    bool WebOffline = false;
    bool WebHideScrollBar = true;
    bool WebFlatBorder = true;
    bool WebStopPopup = true;
    std::int32_t WebInterval = 10;
    std::int32_t WebMaxInterval = 15;
    bool WebShowStatus = true;
    QString ScrName = QStringLiteral("Screensaver Setting");
    bool RandomPosition = false;
    QString BuildName;
    QString BuildAuthor;
    QString BuildWebsite;
    QString BuildEmail;
    QString nagText;
    QString IconFile;
    bool ImageEncrypt = false;
    bool HideNimbusText = false;
    bool Build_NotCreateIcons = false;
    bool Build_DisableSetupPrompt = false;
    bool Build_AddPassword = false;
    bool Build_AddNagWindow = false;
    bool NoUserSetting = false;
    QString TempPicturePath;  // derived: the saver's TempPicturePath
    bool Back_Mode_UseColor = true;
    bool Back_Image_UseTiled = true;
    QString Back_Image_Filename;
    QString Back_Image_Path;  // default: the support folder + "background/" (set on load)
    QString Author;
    QString Website;
    QString ScrEmail;
    bool MediaPlayerMp3 = false;  // MP3 files go to the platform media player, not the MPEG player
    // The user's own saver: Space, the arrows, I and H steer its full-screen
    // show instead of ending it. Written only once set, so a saver package
    // keeps its exit rules.
    bool KeysSteerShow = false;
    // The user's own saver: each picture drifts slowly (pan and zoom) while
    // it is held. Written only once set, so a saver package keeps its still
    // pictures.
    bool SlowMotion = false;
};

}  // namespace imagesaver::settings
