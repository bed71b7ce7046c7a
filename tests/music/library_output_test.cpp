// Libraries' own messages (libpng through Qt's image reader, GStreamer and
// the sound libraries under the media player) reach standard error only with
// the debug log on.
#include "../support/null_sink_server.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace imagesaver::music {

namespace {

QString RunProbe(const QString& brokenPng, bool debug, const QString& pulseSocket)
{
    QProcess probe;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    if (debug)
        environment.insert("IMAGESAVER_DEBUG", "1");
    else
        environment.remove("IMAGESAVER_DEBUG");
    if (!pulseSocket.isEmpty())
        environment.insert("PULSE_SERVER", "unix:" + pulseSocket);
    probe.setProcessEnvironment(environment);
    probe.start(QStringLiteral(IMAGESAVER_BINARY_DIR "/bin/music_library_output_probe"),
                {brokenPng, QStringLiteral(IMAGESAVER_TEST_DATA "/music/tone.mp3")});
    EXPECT_TRUE(probe.waitForFinished(60000));
    EXPECT_EQ(probe.exitCode(), 0);
    return QString::fromLocal8Bit(probe.readAllStandardError() + probe.readAllStandardOutput());
}

TEST(LibraryOutput, ReachesStandardErrorOnlyWithTheDebugLog)
{
    // A PNG cut in the middle of its picture data.
    QFile whole(QStringLiteral(IMAGESAVER_TEST_DATA "/pictures/jpeg/reftest/grayscale_long.png"));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    QTemporaryDir dir;
    QFile broken(dir.filePath("broken.png"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write(bytes.left(bytes.size() / 2));
    broken.close();
    // The track plays into a sound server when one can be started here.
    NullSinkServer server(dir.path());
    const QString socket = server.ready ? server.socket : QString();

    EXPECT_EQ(RunProbe(broken.fileName(), false, socket), QString());
    const QString logged = RunProbe(broken.fileName(), true, socket);
    EXPECT_TRUE(logged.contains("libpng error: Read Error")) << logged.toStdString();
    EXPECT_TRUE(logged.contains("imagesaver[probe]: picture not read")) << logged.toStdString();
}

}  // namespace

}  // namespace imagesaver::music
