// Writes a demo saver into a folder: pictures of several sizes and formats
// drawn from code, a generated tune, and a settings file with captions, a
// background colour and a closing message. With --program, a link to the
// program named after the saver is placed beside its settings file, which
// is how a saver is installed.
#include "demo_music.h"
#include "demo_pictures.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTextStream>

#include <cstdio>

namespace {

// One entry per picture the saver ships: the file name under pictures/, the function that draws it
// at the given width and height, and its caption. The file's suffix decides which writer
// SavePicture uses.
struct Picture {
    const char* file;
    QImage (*draw)(int, int);
    int width;
    int height;
    const char* caption;  // empty: the file name is the caption
};

// The order here is the order of the [Pictures] lines in the settings file. Sizes and formats vary
// on purpose, and night-sky is taller than it is wide (700x1000).
const Picture kPictures[] = {
    {"evening-hills.jpg", DrawHills, 1600, 1000, "Evening over generated hills"},
    {"rings.bmp", DrawRings, 800, 600, ""},
    {"waves.png", DrawWaves, 1200, 700, "Waves drawn one pixel at a time"},
    {"mosaic.gif", DrawMosaic, 480, 360, "A 256-colour mosaic"},
    {"night-sky.jpg", DrawNightSky, 700, 1000, "A tall night sky"},
    {"stripes.bmp", DrawStripes, 320, 240, ""},
};

// Draws the picture at the entry's own size, then picks a writer by the path's suffix. GIF goes
// through giflib because QImage cannot write it, and every other suffix goes through QImage::save.
bool SavePicture(const Picture& picture, const QString& path)
{
    const QImage image = picture.draw(picture.width, picture.height);
    if (path.endsWith(QLatin1String(".gif"))) {
        // giflib creates its files readable by their owner only.
        return WriteGif(image, path)
               && QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    }
    // A null format lets Qt choose the format from the suffix. The 90 is the save quality, which
    // sets the compression of the .jpg entries.
    return image.save(path, nullptr, 90);
}

}  // namespace

int main(int argc, char** argv)
{
    // Fonts and the JPEG writer need a GUI application, not a screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Must be built after QT_QPA_PLATFORM is set, since the platform plugin is chosen when the
    // application starts.
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Writes a demo saver into OUTPUT_FOLDER."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("OUTPUT_FOLDER"), QStringLiteral("Folder to write the saver into."));
    const QCommandLineOption programOption(QStringLiteral("program"),
                                           QStringLiteral("Link this program into the folder under the saver's name."),
                                           QStringLiteral("PATH"));
    const QCommandLineOption nameOption(QStringLiteral("name"), QStringLiteral("The saver's name."),
                                        QStringLiteral("NAME"), QStringLiteral("ImageSaverDemo"));
    const QCommandLineOption intervalOption(QStringLiteral("interval"), QStringLiteral("Seconds per picture."),
                                            QStringLiteral("SECONDS"), QStringLiteral("3"));
    const QCommandLineOption nagOption(QStringLiteral("no-closing-message"),
                                       QStringLiteral("Write no closing message."));
    parser.addOption(programOption);
    parser.addOption(nameOption);
    parser.addOption(intervalOption);
    parser.addOption(nagOption);
    // process() itself exits on --help or on an unknown option.
    parser.process(app);
    // Exactly one folder is accepted; showHelp prints the usage and exits with status 2.
    if (parser.positionalArguments().size() != 1)
        parser.showHelp(2);

    // Made absolute so the picture and music paths written into the settings file do not depend on
    // the working directory.
    const QDir out(QFileInfo(parser.positionalArguments().front()).absoluteFilePath());
    const QString name = parser.value(nameOption);
    // mkpath also creates the output folder itself when it is missing.
    if (!QDir().mkpath(out.filePath(QStringLiteral("pictures"))) || !QDir().mkpath(out.filePath(QStringLiteral("music")))) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(out.path()));
        return 1;
    }

    // These build the bodies of two sections. [Pictures] is keyed by the full path with the value
    // 1, and [captions] is keyed by the bare file name.
    QString pictures;
    QString captions;
    for (const Picture& picture : kPictures) {
        const QString path = out.filePath(QStringLiteral("pictures/") + QLatin1String(picture.file));
        if (!SavePicture(picture, path)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
        // For example, "/abs/out/pictures/rings.bmp=1".
        pictures += path + QStringLiteral("=1\n");
        // An empty caption adds no line, so rings.bmp and stripes.bmp have no [captions] entry.
        if (*picture.caption != '\0')
            captions += QLatin1String(picture.file) + QLatin1Char('=') + QLatin1String(picture.caption) + QLatin1Char('\n');
    }
    const QString tune = out.filePath(QStringLiteral("music/demo-tune.wav"));
    // A failure here stops the run before any settings file is written.
    if (!WriteDemoTune(tune, 16)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(tune));
        return 1;
    }

    // With --no-closing-message, the null string writes "nagText=" followed by nothing.
    const QString nag = parser.isSet(nagOption)
                            ? QString()
                            : QStringLiteral("Thank you for watching the Image Saver demo.$$"
                                             "Every picture and note of it was generated.");
    // The settings file is <name>.002. The --program link uses the same <name> without the suffix,
    // so the two sit side by side.
    QFile settings(out.filePath(name + QStringLiteral(".002")));
    if (!settings.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(settings.fileName()));
        return 1;
    }
    QTextStream text(&settings);
    // ImageInterval takes toInt() of the option, so a non-number becomes 0. BackgroundColor comes
    // to 70*65536 + 30*256 + 20 = 4595220. FontColor is written in decimal as 16777215.
    text << "[Set]\n"
         << "ScrName=Image Saver Demo\n"
         << "Author=The Image Saver developers\n"
         << "ImageInterval=" << parser.value(intervalOption).toInt() << "\n"
         << "EffectSpeed=2\n"
         << "RandomImage=0\n"
         << "StetchImage=0\n"
         << "AllowReverseTransition=1\n"
         << "BackgroundColor=" << ((70 << 16) | (30 << 8) | 20) << "\n"  // 0x00BBGGRR: a dark blue
         << "PlayMusic=1\n"
         << "LoopMusic=1\n"
         << "MousePress=1\n"
         << "KeyboardPress=1\n"
         << "MouseMove=0\n"
         << "nagText=" << nag << "\n"
         << "\n[Caption]\n"
         << "Position=1\n"
         << "FontName=DejaVu Sans\n"
         << "FontSize=20\n"
         << "FontColor=" << 0xFFFFFF << "\n"
         << "FontBold=1\n"
         << "\n[Pictures]\n"
         << pictures
         << "\n[Music]\n"
         << tune << "=1\n"
         << "\n[captions]\n"
         << captions;
    // QTextStream buffers its text, so it is flushed before the file is closed.
    text.flush();
    settings.close();

    if (parser.isSet(programOption)) {
        const QString link = out.filePath(name);
        // QFile::link fails when the link name already exists, so any old link from an earlier run
        // is removed first.
        QFile::remove(link);
        // Made absolute so the link does not resolve relative to the output folder.
        const QString program = QFileInfo(parser.value(programOption)).absoluteFilePath();
        if (!QFile::link(program, link)) {
            std::fprintf(stderr, "cannot link %s\n", qPrintable(link));
            return 1;
        }
    }
    // On success, the only output is the settings file's path, printed on stdout.
    std::printf("%s\n", qPrintable(out.filePath(name + QStringLiteral(".002"))));
    return 0;
}
