#include "show/show_rules.h"

#include "platform/random.h"

#include <QFileInfo>
#include <limits>

std::optional<TEffectSpeed> SpeedForEffect(int effectSpeed)
{
    switch (effectSpeed) {
    case 1: return TEffectSpeed{10, 1};
    case 2: return TEffectSpeed{6, 20};
    case 3: return TEffectSpeed{4, 30};
    case 4: return TEffectSpeed{2, 30};
    case 5: return TEffectSpeed{1, 30};
    default: return std::nullopt;
    }
}

bool AllPicturesSame(const QStringList& pictures)
{
    for (const QString& entry : pictures) {
        if (entry != pictures.front())
            return false;
    }
    return true;
}

bool TPictureSequence::Next(const QStringList& pictures, bool randomImage)
{
    const int count = static_cast<int>(pictures.size());
    if (count == 0)
        return false;
    int index = 0;
    if (AllPicturesSame(pictures)) {
        index = 0;
    } else if (randomImage) {
        do {
            index = Random(count);
        } while (pictures.at(index) == CurrentFile);
    } else {
        SequenceIndex = SequenceIndex >= count - 1 || SequenceIndex < -1 ? 0 : SequenceIndex + 1;
        index = SequenceIndex;
    }
    CurrentFile = pictures.at(index);
    return true;
}

QString CaptionForPicture(const QString& path, const TCaptionRule& rule,
                          const std::function<std::optional<QString>(const QString& fileName)>& lookup,
                          const std::function<QString(const QString& path)>& nameNoExt)
{
    if (rule.ForceHide || rule.Position == 0 || rule.IsPreview)
        return QString();
    const QString fileName = QFileInfo(path).fileName();
    if (lookup) {
        if (std::optional<QString> text = lookup(fileName))
            return *text;
    }
    return nameNoExt ? nameNoExt(path) : QFileInfo(path).completeBaseName();
}

int ChooseTransitionStyle(const std::bitset<128>& enabled)
{
    bool any = false;
    for (int style = 1; style <= 127 && !any; ++style)
        any = enabled.test(static_cast<std::size_t>(style));
    if (!any)
        return 0;
    int style = 0;
    do {
        style = Random(127) + 1;
    } while (!enabled.test(static_cast<std::size_t>(style)));
    return style;
}

std::optional<bool> ChooseReverse(bool allowReverse)
{
    if (!allowReverse)
        return std::nullopt;
    return Random(3) == 0;
}

int StepIntervalMs(int imageIntervalSeconds)
{
    if (imageIntervalSeconds <= 0)
        return 0;
    // QTimer takes an int: a day-long pause is as good as a longer one.
    constexpr int maxSeconds = std::numeric_limits<int>::max() / 1000;
    return imageIntervalSeconds > maxSeconds ? maxSeconds * 1000 : imageIntervalSeconds * 1000;
}

QString ClosingMessageText(const QString& nagText)
{
    QString text = nagText;
    return text.replace(QLatin1String("$$"), QLatin1String("\n"));
}
