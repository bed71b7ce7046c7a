// library_output_probe BROKEN_PNG TRACK: starts like the program, reads the
// picture with Qt's image reader and plays the track through the media
// player to its end, then writes one debug log line.
#include "music/media_track_player.h"
#include "platform/debug_log.h"
#include "platform/library_output.h"
#include "platform/quiet_sound_libraries.h"

#include <QGuiApplication>
#include <QImageReader>
#include <QTimer>

int main(int argc, char** argv)
{
    imagesaver::platform::KeepLibraryOutputForDebugLog();
    imagesaver::platform::QuietSoundLibraries();
    QGuiApplication application(argc, argv);
    if (argc != 3)
        return 2;
    QImageReader reader(QString::fromLocal8Bit(argv[1]));
    const bool pictureRead = !reader.read().isNull();
    imagesaver::music::TMediaTrackPlayer player(nullptr);
    player.SetOnNotify([] { QCoreApplication::quit(); });
    player.SetFileName(QString::fromLocal8Bit(argv[2]));
    if (player.Open()) {
        player.Play();
        QTimer::singleShot(20000, [] { QCoreApplication::exit(1); });
        application.exec();
    }
    imagesaver::platform::DebugLog("probe", pictureRead ? QStringLiteral("picture read") : QStringLiteral("picture not read"));
    return 0;
}
