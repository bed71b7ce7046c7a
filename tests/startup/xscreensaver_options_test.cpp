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

}  // namespace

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
