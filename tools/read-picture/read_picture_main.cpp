// imagesaver-read-picture: reads a picture file through the show's reader,
// fitted within a screen size as the show asks for it, and reports what it
// cost.
//
//   imagesaver-read-picture FILE [--fit WxH] [--out F.png]
//
// Prints the size read, the full size, the time taken and the process's
// resident memory before the read and at its peak (VmHWM, Linux), in MB.
// Exit status 1 when the picture cannot be read, 2 for a usage error.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QStringList>

#include <cstdio>
#include <cstring>

#include "picture/picture_reading.h"

using imagesaver::picture::ReadPictureFile;
using imagesaver::picture::TReadResult;

namespace {

const char kUsage[] = "usage: imagesaver-read-picture FILE [--fit WxH] [--out F.png]\n";

// A field of /proc/self/status in MB, or -1.
double StatusMegabytes(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly | QIODevice::Text))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(std::strlen(field))).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    QString file, out;
    QSize fit;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--fit") && i + 1 < args.size()) {
            const QStringList wh = args[++i].split(QLatin1Char('x'));
            fit = wh.size() == 2 ? QSize(wh[0].toInt(), wh[1].toInt()) : QSize();
            if (fit.isEmpty()) {
                std::fputs(kUsage, stderr);
                return 2;
            }
        } else if (args[i] == QLatin1String("--out") && i + 1 < args.size()) {
            out = args[++i];
        } else if (file.isEmpty() && !args[i].startsWith(QLatin1String("--"))) {
            file = args[i];
        } else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    if (file.isEmpty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const double before = StatusMegabytes("VmRSS:");
    QElapsedTimer timer;
    timer.start();
    const TReadResult read = ReadPictureFile({file, Qt::black, fit});
    if (!read) {
        std::fprintf(stderr, "%s\n", qPrintable(read.Failure().Text()));
        return 1;
    }
    const QImage& picture = read->Picture;
    const QSize full = read->FullSize;
    const qint64 ms = timer.elapsed();
    std::printf("%dx%d (full %dx%d) in %lld ms; rss before %.0f MB, peak %.0f MB\n", picture.width(), picture.height(),
                full.width(), full.height(), static_cast<long long>(ms), before, StatusMegabytes("VmHWM:"));
    if (!out.isEmpty() && !picture.save(out))
        return 1;
    return 0;
}
