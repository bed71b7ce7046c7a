/*
 * Pure functions that turn setting values into the show's choices and its user-facing lines: the
 * transition pace and style, captions, timer intervals, and the texts shown when there is nothing
 * to show. None of them touches a window or a timer. The only shared state is the random source
 * behind ChooseTransitionStyle and ChooseReverse.
 */
#include "show/show_rules.h"

#include "platform/random.h"

#include <QFileInfo>
#include <algorithm>
#include <limits>

namespace imagesaver::show {

std::optional<TEffectSpeed> SpeedForEffect(int effectSpeed)
{
    // For example, speed 3 gives Step 4 and Delay 30; speed 0 or 6 gives no value.
    switch (effectSpeed) {
    case 1: return TEffectSpeed{10, 1};
    case 2: return TEffectSpeed{6, 20};
    case 3: return TEffectSpeed{4, 30};
    case 4: return TEffectSpeed{2, 30};
    case 5: return TEffectSpeed{1, 30};
    default: return std::nullopt;
    }
}

QString CaptionForPicture(const QString& path, const TCaptionRule& rule,
                          const std::function<std::optional<QString>(const QString& fileName)>& lookup)
{
    // Each of the three hiding conditions returns an empty caption before `lookup` is called.
    if (rule.ForceHide || rule.Position == 0 || rule.IsPreview)
        return QString();
    const QString fileName = QFileInfo(path).fileName();
    // An empty `lookup` function is skipped, so the file's base name is used.
    if (lookup) {
        if (std::optional<QString> text = lookup(fileName))
            return *text;
    }
    // completeBaseName drops only the last suffix, so "a.b.jpg" gives "a.b".
    return QFileInfo(path).completeBaseName();
}

int ChooseTransitionStyle(const std::bitset<128>& enabled)
{
    // The check comes first because the redraw loop below would never end on a set with no enabled
    // style. Bit 0 is not looked at.
    bool any = false;
    for (int style = 1; style <= 127 && !any; ++style)
        any = enabled.test(static_cast<std::size_t>(style));
    if (!any)
        return 0;
    int style = 0;
    do {
        // The loop redraws until an enabled style comes up; the check above proves that one
        // exists.
        style = platform::Random(127) + 1;
    } while (!enabled.test(static_cast<std::size_t>(style)));
    return style;
}

std::optional<bool> ChooseReverse(bool allowReverse)
{
    if (!allowReverse)
        return std::nullopt;
    // Returns true only when the draw is 0.
    return platform::Random(3) == 0;
}

int StepIntervalMs(int imageIntervalSeconds)
{
    if (imageIntervalSeconds <= 0)
        return 0;
    // QTimer takes an int: a day-long pause is as good as a longer one.
    constexpr int maxSeconds = std::numeric_limits<int>::max() / 1000;
    // maxSeconds is 2147483, and times 1000 that gives 2147483000 ms, just under INT_MAX, so the
    // multiplication cannot overflow an int.
    return imageIntervalSeconds > maxSeconds ? maxSeconds * 1000 : imageIntervalSeconds * 1000;
}

int SetAsideAfterMs(int imageIntervalSeconds, int floorMs, int setAsideInARow)
{
    // The product is computed in qint64, so three of the largest intervals do not overflow.
    const qint64 pauses = 3 * qint64(StepIntervalMs(imageIntervalSeconds));
    // For example, an interval of 10 s gives 30000 ms, above the floor, and two set aside in a row
    // shift it to 120000. An interval of 1 s gives 3000, below the default floor, so 5000 is used.
    // A negative floor or count counts as 0, and the shift is at most 3.
    const qint64 wait = std::max<qint64>(pauses, std::max(floorMs, 0)) << std::clamp(setAsideInARow, 0, 3);
    // The result is capped at INT_MAX, since the largest case, 3 × 2147483000 × 8, would not fit
    // in an int.
    return int(std::min<qint64>(wait, std::numeric_limits<int>::max()));
}

QString ClosingMessageText(const QString& nagText)
{
    QString text = nagText;
    // The copy is changed, not the caller's string. For example, "Bye$$now" becomes "Bye", a line
    // break, then "now".
    return text.replace(QLatin1String("$$"), QLatin1String("\n"));
}

QString NothingToShowText(const QString& saverName, int listed, const QString& command)
{
    // The hint says "some" when nothing was listed, and "others" when the listed pictures fail.
    const QString hint = command.isEmpty()
                             ? QStringLiteral("choose a picture folder in XScreenSaver's settings")
                             : QStringLiteral("run %1 to choose %2").arg(command,
                                                                        listed == 0 ? QStringLiteral("some")
                                                                                    : QStringLiteral("others"));
    if (listed == 0)
        return QStringLiteral("No pictures found for %1: %2").arg(saverName, hint);
    if (listed == 1)
        return QStringLiteral("The picture listed for %1 cannot be shown: %2").arg(saverName, hint);
    // The first arg fills %1 with the count, and the second call then fills the lowest remaining
    // markers, %2 and %3, with the name and the hint.
    return QStringLiteral("None of the %1 pictures listed for %2 can be shown: %3").arg(listed).arg(saverName, hint);
}

QString OneRunNothingToShowText(const QStringList& typed, int listed, bool hosted)
{
    // For example, typed folders "~/A" and "~/B" with nothing listed give "No pictures found in
    // ~/A or ~/B".
    const QString where = typed.join(QStringLiteral(" or "));
    QString text;
    if (listed == 0)
        text = QStringLiteral("No pictures found in %1").arg(where);
    else if (listed == 1)
        text = QStringLiteral("The picture in %1 cannot be shown").arg(where);
    else
        text = QStringLiteral("None of the %1 pictures in %2 can be shown").arg(listed).arg(where);
    if (hosted)
        text += QStringLiteral(": choose another picture folder in XScreenSaver's settings");
    return text;
}

QString PicturesOnlyBelowText(const QStringList& below, const QString& saverName, const QString& command,
                              const QStringList& typed, bool hosted)
{
    const QString folders = below.join(QStringLiteral(" and "));
    // Pictures given for one run get a hint about how that run takes in sub-folders, not about the
    // saver's settings.
    if (!typed.isEmpty()) {
        // "its" is used only when one folder was typed and one folder holds pictures below; every
        // other case uses "the".
        const QString found = QStringLiteral("No pictures found in %1, but %2 sub-folders hold some")
                                  .arg(typed.join(QStringLiteral(" or ")),
                                       below.size() == 1 && typed.size() == 1 ? QStringLiteral("its")
                                                                              : QStringLiteral("the"));
        return hosted ? found + QStringLiteral(": tick \"Include its sub-folders\" in XScreenSaver's settings")
                      : found + QStringLiteral(": add --subfolders to show them");
    }
    const QString found =
        QStringLiteral("No pictures found for %1, but the sub-folders of %2 hold some").arg(saverName, folders);
    // With no command, the hint points to XScreenSaver's settings, as in NothingToShowText.
    if (command.isEmpty())
        return found + QStringLiteral(": choose a picture folder in XScreenSaver's settings");
    return found + QStringLiteral(": run %1 and tick \"Include sub-folders\" for %2")
                       .arg(command, below.size() == 1 ? QStringLiteral("that folder") : QStringLiteral("those folders"));
}

}  // namespace imagesaver::show
