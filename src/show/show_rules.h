#pragma once
#include <QString>
#include <bitset>
#include <functional>
#include <optional>

namespace imagesaver::show {

// The slide show's choices, apart from any window or timer: they take the
// settings they need as arguments and draw from the process's one random
// source, so a fixed seed reproduces a show.

// Transition pace for an EffectSpeed value: Step (percent per frame) and
// Delay (shortest frame in ms). Values outside 1..5 leave the control's own
// defaults alone (no value).
struct TEffectSpeed {
    int Step;
    int Delay;
};
std::optional<TEffectSpeed> SpeedForEffect(int effectSpeed);

// The caption of a picture: none when captions are hidden (ForceHide,
// Position 0, the preview); else the value of the "captions" entry named
// after the file's name with extension (looked up without regard to case by
// `lookup`, which answers no value when there is no such key), else the
// file's own name without its extension (":" and "\" are ordinary characters
// of a Linux file name, so "Photos: 2020.jpg" reads "Photos: 2020").
struct TCaptionRule {
    bool ForceHide = false;
    int Position = 0;
    bool IsPreview = false;
};
QString CaptionForPicture(const QString& path, const TCaptionRule& rule,
                          const std::function<std::optional<QString>(const QString& fileName)>& lookup);

// A transition style from the enabled set: drawn from 1..127 until enabled;
// 0 (a cut) only when the set holds none of 1..127.
int ChooseTransitionStyle(const std::bitset<128>& enabled);

// One in three transitions runs backwards when reversing is allowed; when it
// is not, no value: the control's Reverse stays as it is.
std::optional<bool> ChooseReverse(bool allowReverse);

// The pause after a transition in milliseconds. A negative interval counts
// as 0. 0 means the show stays on its picture: the step timer is not armed.
int StepIntervalMs(int imageIntervalSeconds);

// How long a step waits for its picture before setting it aside and going on
// with the next: three pauses, and never less than `floorMs`, so a large
// picture on a quick show still gets the time a decode of its size takes.
inline constexpr int kSetAsideFloorMs = 5000;
// Doubled for each picture set aside in a row before it (`setAsideInARow`;
// at most eight times as long): when every picture takes that long (large
// photos on a busy machine), setting one aside only wastes its decode and
// starts another as slow, so a later one is given the time to finish.
int SetAsideAfterMs(int imageIntervalSeconds, int floorMs = kSetAsideFloorMs, int setAsideInARow = 0);

// The closing message as shown: "$$" stands for a line break. Empty when
// there is no message.
QString ClosingMessageText(const QString& nagText);

// The one line the show draws, and prints once, when it has nothing to show.
// `listed` is the number of entries of the picture list. `command` runs the
// saver (its settings dialog opens); with no command the hint points to
// XScreenSaver's settings, where the show got its options.
QString NothingToShowText(const QString& saverName, int listed, const QString& command);

// The same line for a show of the folders or files given for one run
// (--pictures), named as typed. `hosted`: they came from XScreenSaver's
// settings, so the line points there.
QString OneRunNothingToShowText(const QStringList& typed, int listed, bool hosted);

// The line for a show that found no picture at the top of its listed folders
// while the sub-folders of `below` (folders that do not take them in, as the
// user knows them) hold pictures: it says so and how to take them in.
// `typed`: the --pictures given for this run (empty: the saver's own
// settings, opened by `command`); `hosted`: the options came from
// XScreenSaver's settings.
QString PicturesOnlyBelowText(const QStringList& below, const QString& saverName, const QString& command,
                              const QStringList& typed, bool hosted);

}  // namespace imagesaver::show
