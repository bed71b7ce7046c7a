#include "picture/picture_content.h"

#include <QByteArray>
#include <QFile>

namespace imagesaver::picture {

namespace {

// An ISO base media file whose file-type box names a HEIF brand (HEIC and
// the like) or an AVIF one (a camera's CR3 is one too, under a brand of its
// own): the major brand decides, or for the general brands (mif1, msf1) the
// compatible ones that follow.
PictureContent IsoBrandContent(const QByteArray& head)
{
    if (head.size() < 16 || head.mid(4, 4) != "ftyp")
        return PictureContent::Unknown;
    auto isAvif = [](const QByteArray& brand) { return brand == "avif" || brand == "avis"; };
    auto isHeif = [](const QByteArray& brand) {
        for (const char* known : {"heic", "heix", "hevc", "hevx", "heim", "heis", "hevm", "hevs"})
            if (brand == known)
                return true;
        return false;
    };
    const QByteArray major = head.mid(8, 4);
    if (isAvif(major))
        return PictureContent::Avif;
    if (isHeif(major))
        return PictureContent::Heif;
    if (major != "mif1" && major != "msf1")
        return PictureContent::Unknown;
    const quint32 boxSize = (quint32(uchar(head[0])) << 24) | (quint32(uchar(head[1])) << 16) |
                            (quint32(uchar(head[2])) << 8) | quint32(uchar(head[3]));
    const qsizetype end = qMin<qsizetype>(head.size(), qsizetype(qMin<quint32>(boxSize, 4096)));
    for (qsizetype at = 16; at + 4 <= end; at += 4)
        if (isAvif(head.mid(at, 4)))
            return PictureContent::Avif;
    return PictureContent::Heif;
}

}  // namespace

PictureContent SniffPictureContent(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return PictureContent::Unknown;
    const QByteArray head = file.read(64);
    if (head.startsWith("\xFF\xD8\xFF"))
        return PictureContent::Jpeg;
    if (head.startsWith("\x89PNG\r\n\x1A\n"))
        return PictureContent::Png;
    if (head.startsWith("\xFF\x0A") || head.startsWith(QByteArray("\0\0\0\x0CJXL \r\n\x87\n", 12)))
        return PictureContent::JpegXl;
    return IsoBrandContent(head);
}

}  // namespace imagesaver::picture
