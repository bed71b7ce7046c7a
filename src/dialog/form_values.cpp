/*
 * Translates between the settings record and the dialog's plain form values in both directions,
 * and builds the heading texts. FormValuesOf fills a TFormValues when the dialog opens.
 * CopyFormValues writes it back on OK and leaves a setting alone whenever its control was hidden.
 * The Shown flags carry that hidden state, so they must be set before copying back.
 */
#include "dialog/form_values.h"

#include "picture/picture_layout.h"
#include "settings/saver_settings.h"
#include "settings/settings_location.h"

namespace imagesaver::dialog {

TFormValues FormValuesOf(const settings::TSaverSetting& record)
{
    // KeysSteerShown and SlowMotionShown keep their default of false here; CopyFormValues writes
    // those two settings only if the caller sets them.
    TFormValues values;
    values.Stretch = record.StetchImage;
    values.Shuffle = record.RandomImage;
    values.ShuffleOrder = record.ShuffleOrder;
    values.BackgroundColor = record.BackgroundColor;
    values.Interval = record.ImageInterval;
    values.Speed = record.EffectSpeed;
    values.MusicShown = !record.MusicList.isEmpty();
    values.PlayMusic = record.PlayMusic;
    // A record with Position 0 places no captions, so the caption box stays hidden.
    values.CaptionShown = record.Position != 0;
    values.ShowCaption = !record.ForceHide;
    values.CaptionTemplate = record.CaptionTemplate;
    values.CaptionSeconds = record.CaptionSeconds;
    values.Layout = static_cast<int>(picture::LayoutFromNumber(record.Layout));
    values.FillCrop = picture::ClampedCropPercent(record.FillCrop);
    values.MouseMove = record.MouseMove;
    values.MousePress = record.MousePress;
    values.KeyboardPress = record.KeyboardPress;
    values.ShowCursor = record.ShowCursor;
    values.OnlyEscKeyExit = record.OnlyEscKeyExit;
    values.KeysSteer = record.KeysSteerShow;
    values.SlowMotion = record.SlowMotion;
    return values;
}

void CopyFormValues(const TFormValues& values, settings::TSaverSetting& record)
{
    record.MouseMove = values.MouseMove;
    record.MousePress = values.MousePress;
    record.KeyboardPress = values.KeyboardPress;
    record.ShowCursor = values.ShowCursor;
    record.OnlyEscKeyExit = values.OnlyEscKeyExit;
    if (values.KeysSteerShown)
        record.KeysSteerShow = values.KeysSteer;
    if (values.SlowMotionShown)
        record.SlowMotion = values.SlowMotion;
    record.BackgroundColor = values.BackgroundColor;
    record.ImageInterval = values.Interval;
    record.StetchImage = values.Stretch;
    record.RandomImage = values.Shuffle;
    record.ShuffleOrder = values.ShuffleOrder;
    record.EffectSpeed = values.Speed;
    if (values.MusicShown)
        record.PlayMusic = values.PlayMusic;
    // ForceHide is false only when the box is both shown and checked; a hidden box hides captions
    // even if ShowCaption is true.
    record.ForceHide = !(values.CaptionShown && values.ShowCaption);
    record.CaptionTemplate = values.CaptionTemplate;
    record.CaptionSeconds = values.CaptionSeconds;
    record.Layout = values.Layout;
    record.FillCrop = values.FillCrop;
    // Captions from the photos chosen for a saver that placed none: they go
    // at the foot of the screen, shown.
    if (!values.CaptionTemplate.isEmpty() && !values.CaptionShown) {
        record.Position = 3;
        record.ForceHide = false;
    }
}

bool InputExitBoxesApply(const TFormValues& values)
{
    return !values.ShowCursor && !values.OnlyEscKeyExit;
}

TFormHeading FormHeadingOf(const settings::TSaverSetting& record)
{
    TFormHeading heading;
    heading.Title = record.ScrName;
    heading.Author = record.Author;
    heading.Website = record.Website;
    heading.WebsiteLink = record.Website;
    if (settings::PosNoCase(QStringLiteral("http://"), record.Website) == 1)
        heading.Website = record.Website.mid(7, 100);
    heading.CreditShown = !record.HideNimbusText;

    const bool hasEmail = !record.ScrEmail.isEmpty();
    const bool hasWebsite = !record.Website.isEmpty();
    const QString mailto = QStringLiteral("mailto:") + record.ScrEmail;
    // With an e-mail address and a site, the name links to mail. With an e-mail address only, the
    // site line shows the address and links to mail. With a site only, the name is no link. With
    // neither, the name moves to the site line.
    if (hasEmail && hasWebsite) {
        heading.AuthorLink = mailto;
    } else if (hasEmail) {
        heading.Website = record.ScrEmail;
        heading.WebsiteLink = mailto;
    } else if (!hasWebsite) {
        heading.AuthorOnWebsiteLine = true;
    }
    return heading;
}

}  // namespace imagesaver::dialog
