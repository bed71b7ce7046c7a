#pragma once
#include <QString>

#include <cstdint>

namespace imagesaver::settings {
struct TSaverSetting;
}

namespace imagesaver::dialog {

// What the settings dialog's controls show of the settings record, and what
// OK copies back, as plain values: the rules of that copying hold without a
// window.

// The settings the user edits, one field per control (or per pair of radio
// buttons). The controls clamp numbers to their ranges as they take them.
struct TFormValues {
    // Page "Options"
    bool Stretch = false;  // "Stretch", else "Original Size"
    bool Shuffle = true;   // "Shuffle", else "Normalize"
    // The order of the shuffle: empty (random), "on-this-day" or
    // "recent-first" (show/date_order.h).
    QString ShuffleOrder;
    std::int32_t BackgroundColor = 0;  // 0x00BBGGRR
    int Interval = 3;  // seconds per picture
    int Speed = 3;     // 1 (slowest) to 5
    // The music box shows only for a saver that lists music; a hidden box
    // leaves the stored choice alone, so that music listed later plays.
    bool MusicShown = false;
    bool PlayMusic = true;
    // The caption box shows only for a saver that places captions; a hidden
    // box counts as unchecked.
    bool CaptionShown = false;
    bool ShowCaption = false;
    // Page "Captions": a template of the photos' metadata (empty: the
    // saver's own captions) and how long it shows (0: always).
    QString CaptionTemplate;
    int CaptionSeconds = 0;
    // Page "Options": how pictures are laid out (0 fit, 1 fill, 2 blurred
    // background, 3 portrait pairs) and how much of each side filling may crop, in percent.
    int Layout = 0;
    int FillCrop = 15;
    // Page "Exit Conditions"
    bool MouseMove = false;
    bool MousePress = true;
    bool KeyboardPress = true;
    bool ShowCursor = false;
    bool OnlyEscKeyExit = false;
    // "Keys steer the show": offered by the user's own savers alone (a saver
    // package keeps its exit rules); a hidden box leaves the setting alone.
    bool KeysSteerShown = false;
    bool KeysSteer = false;
    // "Slow motion": likewise the user's own savers' alone.
    bool SlowMotionShown = false;
    bool SlowMotion = false;

    bool operator==(const TFormValues&) const = default;
};

TFormValues FormValuesOf(const settings::TSaverSetting& record);
// OK: the values into the record; what the dialog does not edit stays.
void CopyFormValues(const TFormValues& values, settings::TSaverSetting& record);

// The three boxes "Mouse Move Event", "Mouse Button Press" and "Keyboard
// Button Press" count only while neither the cursor box nor the ESC box is
// checked; until then they are greyed out and keep their marks.
bool InputExitBoxesApply(const TFormValues& values);

// The heading of the dialog: the saver's title, its author and its web-site
// line, and which of them are links. The texts come from the settings file
// and are shown as plain text.
struct TFormHeading {
    QString Title;
    QString Author;
    // What a click on the author's name opens: the author's e-mail address
    // when the saver has a web site too; empty when the name is no link.
    QString AuthorLink;
    // The author's name takes the place of an empty web-site line.
    bool AuthorOnWebsiteLine = false;
    // The web-site line: the address without an "http://" prefix (at most
    // 100 characters then), or the e-mail address when there is no web site.
    QString Website;
    // The web-site line's hint, and what a click opens when it is a web or
    // mail address: the address as stored, or "mailto:" and the e-mail
    // address.
    QString WebsiteLink;
    // The line above the title and the credit line at the foot.
    bool CreditShown = true;

    bool operator==(const TFormHeading&) const = default;
};

TFormHeading FormHeadingOf(const settings::TSaverSetting& record);

}  // namespace imagesaver::dialog
