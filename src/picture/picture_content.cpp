#include "picture/picture_content.h"

#include <QByteArray>
#include <QFile>

namespace {

// An ISO base media file whose file-type box names a HEIF or AVIF brand
// (a camera's CR3 is one too, under a brand of its own).
bool IsHeif(const QByteArray& head)
{
    if (head.size() < 16 || head.mid(4, 4) != "ftyp")
        return false;
    static const char* const kBrands[] = {"heic", "heix", "hevc", "hevx", "heim", "heis", "hevm", "hevs",
                                          "mif1", "msf1", "avif", "avis"};
    const quint32 boxSize = (quint32(uchar(head[0])) << 24) | (quint32(uchar(head[1])) << 16) |
                            (quint32(uchar(head[2])) << 8) | quint32(uchar(head[3]));
    const qsizetype end = qMin<qsizetype>(head.size(), qsizetype(qMin<quint32>(boxSize, 4096)));
    // The major brand, then the compatible ones after the minor version.
    for (qsizetype at = 8; at + 4 <= end; at += at == 8 ? 8 : 4) {
        const QByteArray brand = head.mid(at, 4);
        for (const char* known : kBrands)
            if (brand == known)
                return true;
    }
    return false;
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
    if (IsHeif(head))
        return PictureContent::Heif;
    return PictureContent::Unknown;
}
