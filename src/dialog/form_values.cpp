#include "dialog/form_values.h"

#include "settings/saver_settings.h"
#include "settings/settings_location.h"

TFormValues FormValuesOf(const imagesaver::settings::TSaverSetting& settings)
{
    TFormValues values;
    values.Stretch = settings.StetchImage;
    values.Shuffle = settings.RandomImage;
    values.BackgroundColor = settings.BackgroundColor;
    values.Interval = settings.ImageInterval;
    values.Speed = settings.EffectSpeed;
    values.MusicShown = !settings.MusicList.isEmpty();
    values.PlayMusic = settings.PlayMusic;
    values.CaptionShown = settings.Position != 0;
    values.ShowCaption = !settings.ForceHide;
    values.MouseMove = settings.MouseMove;
    values.MousePress = settings.MousePress;
    values.KeyboardPress = settings.KeyboardPress;
    values.ShowCursor = settings.ShowCursor;
    values.OnlyEscKeyExit = settings.OnlyEscKeyExit;
    return values;
}

void CopyFormValues(const TFormValues& values, imagesaver::settings::TSaverSetting& settings)
{
    settings.MouseMove = values.MouseMove;
    settings.MousePress = values.MousePress;
    settings.KeyboardPress = values.KeyboardPress;
    settings.ShowCursor = values.ShowCursor;
    settings.OnlyEscKeyExit = values.OnlyEscKeyExit;
    settings.BackgroundColor = values.BackgroundColor;
    settings.ImageInterval = values.Interval;
    settings.StetchImage = values.Stretch;
    settings.RandomImage = values.Shuffle;
    settings.EffectSpeed = values.Speed;
    if (values.MusicShown)
        settings.PlayMusic = values.PlayMusic;
    settings.ForceHide = !(values.CaptionShown && values.ShowCaption);
}

bool InputExitBoxesApply(const TFormValues& values)
{
    return !values.ShowCursor && !values.OnlyEscKeyExit;
}

TFormHeading FormHeadingOf(const imagesaver::settings::TSaverSetting& settings)
{
    TFormHeading heading;
    heading.Title = settings.ScrName;
    heading.Author = settings.Author;
    heading.Website = settings.Website;
    heading.WebsiteLink = settings.Website;
    if (imagesaver::settings::PosNoCase(QStringLiteral("http://"), settings.Website) == 1)
        heading.Website = settings.Website.mid(7, 100);
    heading.CreditShown = !settings.HideNimbusText;

    const bool hasEmail = !settings.ScrEmail.isEmpty();
    const bool hasWebsite = !settings.Website.isEmpty();
    const QString mailto = QStringLiteral("mailto:") + settings.ScrEmail;
    if (hasEmail && hasWebsite) {
        heading.AuthorLink = mailto;
    } else if (hasEmail) {
        heading.Website = settings.ScrEmail;
        heading.WebsiteLink = mailto;
    } else if (!hasWebsite) {
        heading.AuthorOnWebsiteLine = true;
    }
    return heading;
}
