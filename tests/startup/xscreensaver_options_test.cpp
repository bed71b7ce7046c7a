// Every option XScreenSaver's settings can put on the command line, as the
// saver's description for it names them, reaches the program.
#include <gtest/gtest.h>

#include <QFile>
#include <QXmlStreamReader>

#include "startup/program_options.h"

namespace imagesaver::startup {

namespace {

// An option as XScreenSaver writes it: "%" replaced by the value.
QStringList Words(QString text, const QString& value)
{
    return text.replace(QLatin1Char('%'), value).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// The step XScreenSaver 6's settings tool gives the spin button of a
// <number type="spinbutton"> with this range: a hundredth of the range,
// rounded, once the range is over 500, else 1. The button snaps every value
// to low + a multiple of the step.
int XScreenSaverSpinStep(double low, double high)
{
    const double range = high - low;
    const int step = static_cast<int>(range / 100 + 0.5);
    return range <= 500 || step < 1 ? 1 : step;
}

}  // namespace

// Every whole value of a spin button's range is one that XScreenSaver's
// settings tool keeps as typed (its own rule is checked on the ranges that
// went wrong before: 1..600 kept only 1, 7, 13, ...).
TEST(XScreenSaverDescription, SpinButtonsKeepEveryValueOfTheirRange)
{
    EXPECT_EQ(XScreenSaverSpinStep(1, 600), 6);
    EXPECT_EQ(XScreenSaverSpinStep(1, 501), 1);
    EXPECT_EQ(XScreenSaverSpinStep(0, 1000), 10);

    QFile file(QStringLiteral(IMAGESAVER_SOURCE_DIR "/data/imagesaver.xml"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    int numbers = 0;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != QLatin1String("number"))
            continue;
        ++numbers;
        const QXmlStreamAttributes attributes = xml.attributes();
        const std::string id = attributes.value(QLatin1String("id")).toString().toStdString();
        const QStringView type = attributes.value(QLatin1String("type"));
        EXPECT_TRUE(type.isEmpty() || type == QLatin1String("spinbutton")) << id << ": only spin buttons here";
        bool whole[3] = {};
        const int low = attributes.value(QLatin1String("low")).toInt(&whole[0]);
        const int high = attributes.value(QLatin1String("high")).toInt(&whole[1]);
        const int value = attributes.value(QLatin1String("default")).toInt(&whole[2]);
        ASSERT_TRUE(whole[0] && whole[1] && whole[2]) << id << ": whole numbers (a point makes them real)";
        EXPECT_LT(low, high) << id;
        EXPECT_TRUE(low <= value && value <= high) << id;
        EXPECT_EQ(XScreenSaverSpinStep(low, high), 1) << id << ": " << low << ".." << high << " keeps only every "
                                                      << XScreenSaverSpinStep(low, high) << "th value";
    }
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_GE(numbers, 2);
}

TEST(XScreenSaverDescription, EveryOptionReachesTheProgram)
{
    QFile file(QStringLiteral(IMAGESAVER_SOURCE_DIR "/data/imagesaver.xml"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    QStringList command;
    struct TOption {
        QString Id;
        QStringList Arguments;
    };
    QList<TOption> options;
    bool described = false;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QXmlStreamAttributes attributes = xml.attributes();
        const QString element = xml.name().toString();
        const QString id = attributes.value(QLatin1String("id")).toString();
        if (element == QLatin1String("screensaver")) {
            EXPECT_EQ(attributes.value(QLatin1String("name")), QLatin1String("imagesaver"));
        } else if (element == QLatin1String("command")) {
            command << Words(attributes.value(QLatin1String("arg")).toString(), QString());
        } else if (element == QLatin1String("number")) {
            const QString arg = attributes.value(QLatin1String("arg")).toString();
            for (const char* bound : {"low", "high", "default"})
                options.append({id + QLatin1Char(' ') + QLatin1String(bound),
                                Words(arg, attributes.value(QLatin1String(bound)).toString())});
        } else if (element == QLatin1String("string") || element == QLatin1String("file")) {
            options.append({id, Words(attributes.value(QLatin1String("arg")).toString(), QStringLiteral("~/My Photos"))});
        } else if (element == QLatin1String("boolean")) {
            for (const char* which : {"arg-set", "arg-unset"})
                if (attributes.hasAttribute(QLatin1String(which)))
                    options.append({id, Words(attributes.value(QLatin1String(which)).toString(), QString())});
        } else if (element == QLatin1String("_description")) {
            described = !xml.readElementText().trimmed().isEmpty();
        }
    }
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_TRUE(described);
    EXPECT_EQ(command, QStringList{QStringLiteral("--root")});
    ASSERT_GE(options.size(), 8);

    for (const TOption& option : options) {
        // The values can hold blanks ("~/My Photos"): XScreenSaver quotes
        // them, so the value is one argument.
        QStringList arguments = command;
        arguments << option.Arguments.front();
        if (option.Arguments.size() > 1)
            arguments << option.Arguments.mid(1).join(QLatin1Char(' '));
        const TProgramOptions parsed = ParseProgramOptions(arguments);
        const std::string name = option.Id.toStdString();
        EXPECT_EQ(parsed.Action, TProgramAction::Run) << name << ": " << parsed.Error.toStdString();
        EXPECT_EQ(parsed.ModeArguments, command) << name;
        EXPECT_TRUE(parsed.Overrides.Any() || !parsed.Saver.isEmpty()) << name << " changes nothing";
    }
}

}  // namespace imagesaver::startup
