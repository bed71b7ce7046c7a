// imagesaver-catalogue EXE_PATH
// Loads a saver's settings file, support folder and media lists exactly as
// the program would when started as EXE_PATH, and prints them as one JSON
// object. Reads only; never writes a file. The installed program, with no
// settings file beside it, is the user's own saver, as when it runs.

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

#include "picture/picture_formats.h"
#include "platform/executable_path.h"
#include "settings/saver.h"
#include "settings/settings_record_io.h"
#include "startup/show_overrides.h"

namespace {

// Printed for --help or -h, to standard output, with exit status 0.
const char* const kUsage =
    "Usage: imagesaver-catalogue PATH\n"
    "Prints, as JSON, what the saver started as PATH would load: its folders,\n"
    "every setting, the enabled transitions and the media lists. PATH is a saver's\n"
    "link or the program; the installed imagesaver stands for your own saver\n"
    "(~/.config/imagesaver/imagesaver.002). Nothing is written.\n";

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    // The argument is read only when there is exactly one; otherwise it stays empty, so no help is
    // shown and the check below reports the mistake.
    const QString argument = argc == 2 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    QString mistake;
    // A wrong count or empty argument asks for one PATH; any other argument starting with '-' is
    // an unknown option, so "-v" gives "unrecognized option '-v'".
    if (argc != 2 || argument.isEmpty())
        mistake = QStringLiteral("give one PATH");
    else if (argument.startsWith(QLatin1Char('-')))
        mistake = QStringLiteral("unrecognized option '%1'").arg(argument);
    if (!mistake.isEmpty()) {
        std::fprintf(stderr, "imagesaver-catalogue: %s\nTry 'imagesaver-catalogue --help' for more information.\n",
                     mistake.toLocal8Bit().constData());
        // Status 2 marks a mistake in the command line, 1 a saver that could not be opened, 0
        // success.
        return 2;
    }
    QString path = imagesaver::platform::ExecutablePath(argument);
    // When PersonalSaverPath gives a path, that path replaces the argument and is resolved the
    // same way.
    if (const std::optional<QString> personal = imagesaver::startup::PersonalSaverPath(path))
        path = imagesaver::platform::ExecutablePath(*personal);
    imagesaver::settings::TSaverOpening opening = imagesaver::settings::OpenSaver(
        path, imagesaver::settings::TPictureListing::Complete({imagesaver::picture::ReadablePictureExtensions(),
                                                              imagesaver::picture::UnreadablePictureExtensions()}));
    // Without a saver, the reason OpenSaver gave is printed to standard error.
    if (!opening.Saver) {
        std::fprintf(stderr, "imagesaver-catalogue: %s\n", opening.Failure.toLocal8Bit().constData());
        return 1;
    }
    const imagesaver::settings::TSaver& saver = *opening.Saver;
    const imagesaver::settings::TSaverSetting& record = saver.Record;

    QJsonObject settings;
    // Each setting is written by its kind: flags become 1 or 0 rather than JSON booleans, numbers
    // integers and text strings.
    for (const imagesaver::settings::TSettingKey& key : imagesaver::settings::SettingKeys()) {
        const QVariant value = imagesaver::settings::SettingValue(record, key);
        switch (key.Kind) {
        case imagesaver::settings::TSettingKind::skFlag:
            settings.insert(QLatin1String(key.Key), value.toBool() ? 1 : 0);
            break;
        case imagesaver::settings::TSettingKind::skNumber:
            settings.insert(QLatin1String(key.Key), value.toInt());
            break;
        case imagesaver::settings::TSettingKind::skText:
            settings.insert(QLatin1String(key.Key), value.toString());
            break;
        }
    }
    QJsonArray transitions;
    // Every one of the 128 style bits is tested in turn, so the array lists the enabled styles in
    // ascending order, for example [5, 30] when only those two are set.
    for (int style = 0; style < 128; ++style)
        if (record.EnabledTransitions.test(static_cast<size_t>(style)))
            transitions.append(style);

    // A QJsonObject keeps its keys sorted, so the printed keys come out alphabetically, not in the
    // order written here.
    QJsonObject catalogue{
        {QStringLiteral("ProgramFolder"), saver.Place.ProgramFolder},
        {QStringLiteral("SaverBaseName"), saver.Place.BaseName},
        {QStringLiteral("SettingsPath"), saver.Place.SettingsPath},
        {QStringLiteral("InstallFolder"), saver.Place.InstallFolder},
        {QStringLiteral("TempPicturePath"), saver.Place.TempPicturePath},
        {QStringLiteral("Settings"), settings},
        {QStringLiteral("EnabledTransitions"), transitions},
        {QStringLiteral("PictureList"), QJsonArray::fromStringList(record.PictureList)},
        {QStringLiteral("MusicList"), QJsonArray::fromStringList(record.MusicList)},
        {QStringLiteral("FlashList"), QJsonArray::fromStringList(record.FlashList)},
        {QStringLiteral("VideoList"), QJsonArray::fromStringList(record.VideoList)},
        {QStringLiteral("WebList"), QJsonArray::fromStringList(record.WebList)},
    };
    // The indented JSON is written as raw bytes, and the status is 0 whatever fwrite reports.
    const QByteArray json = QJsonDocument(catalogue).toJson(QJsonDocument::Indented);
    std::fwrite(json.constData(), 1, static_cast<size_t>(json.size()), stdout);
    return 0;
}
