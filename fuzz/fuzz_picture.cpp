// Picture files through the show's reader, built once per format: the file's
// extension (FUZZ_PICTURE_EXTENSION) chooses the decoder as in the show. The
// generic build, without an extension, lets the first byte pick one of the
// formats Qt's reader offers here. The next two bytes give the size the show
// fits the picture into, so reduced-scale JPEG decoding is reached too.
#include "fuzz_input.h"
#include "picture/picture_reading.h"

#include <QByteArrayList>
#include <QDir>
#include <QFile>
#include <QImageReader>

#include <cstdio>
#include <cstdlib>

#include <unistd.h>

using imagesaver::picture::kPicturePixelLimit;
using imagesaver::picture::ReadPictureFile;
using imagesaver::picture::TReadResult;

namespace {

QString ScratchFolder()
{
    // Shared memory when there is some: each input is written to a file,
    // because the show reads pictures by name.
    const QString shm = QStringLiteral("/dev/shm");
    return QDir(shm).exists() ? shm : QDir::tempPath();
}

#ifndef FUZZ_PICTURE_EXTENSION
QByteArrayList GenericFormats()
{
    QByteArrayList formats;
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        if (format != "jpg" && format != "jpeg" && format != "gif" && format != "bmp")
            formats.append(format);
    return formats;
}
#endif

}  // namespace

#ifndef FUZZ_PICTURE_EXTENSION
// IMAGESAVER_FUZZ_FORMATS=1 prints the formats the first byte picks from, in
// order, and ends: the seed script numbers its sample files by it.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (qEnvironmentVariableIntValue("IMAGESAVER_FUZZ_FORMATS") == 1) {
        for (const QByteArray& format : GenericFormats())
            std::printf("%s\n", format.constData());
        std::exit(0);
    }
    return 0;
}
#endif

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 3 || size > (4 << 20))
        return 0;
#ifdef FUZZ_PICTURE_EXTENSION
    const QByteArray extension = FUZZ_PICTURE_EXTENSION;
#else
    static const QByteArrayList formats = GenericFormats();
    if (formats.isEmpty())
        return 0;
    const QByteArray extension = formats[data[0] % formats.size()];
#endif
    const QSize fitWithin = (data[1] | data[2]) ? QSize(data[1] * 8 + 1, data[2] * 8 + 1) : QSize();
    static const QString folder = ScratchFolder();
    const QString path = QStringLiteral("%1/imagesaver-fuzz-%2.%3")
                             .arg(folder)
                             .arg(::getpid())
                             .arg(QString::fromLatin1(extension));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char*>(data) + 3, static_cast<qint64>(size - 3));
    }
    const TReadResult read = ReadPictureFile({path, QColor(10, 20, 30), fitWithin});
    if (read) {
        const QImage& picture = read->Picture;
        const QSize fullSize = read->FullSize;
        FUZZ_CHECK(!picture.isNull());
        FUZZ_CHECK(picture.format() == QImage::Format_RGB888);
        FUZZ_CHECK(qint64(picture.width()) * picture.height() <= kPicturePixelLimit);
        FUZZ_CHECK(fullSize.isValid());
        // Touch every row, so a picture whose memory is short shows up.
        volatile std::uint8_t sum = 0;
        for (int y = 0; y < picture.height(); ++y)
            sum = sum + picture.constScanLine(y)[picture.width() * 3 - 1];
    } else {
        FUZZ_CHECK(!read.Failure().Reason.isEmpty());
    }
    QFile::remove(path);
    return 0;
}
